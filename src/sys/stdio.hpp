#pragma once
// Standard output and standard error: the one writer every part of the program prints through.

#include <expected>
#include <string>
#include <string_view>

namespace pressby::sys {

enum class Stream { Output, Error };

// Writes every byte of `bytes` to the stream, after whatever the program had buffered through stdio, so
// the order on the screen is the order of the calls. Fails with the system's description of why a byte
// could not go out (a closed pipe, a full disk).
std::expected<void, std::string> write_all(Stream stream, std::string_view bytes);

// Whether the stream is a terminal (colour and spinners are for people, not for pipes and files).
bool is_terminal(Stream stream);

}  // namespace pressby::sys
