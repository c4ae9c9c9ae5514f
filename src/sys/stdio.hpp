#pragma once
// Standard output and standard error: the one writer every part of the program prints through.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace pressby::sys {

enum class Stream { Output, Error };

// Why bytes could not go out.
struct WriteFailure {
  std::string description;  // the system's words: "No space left on device"
  // The stream is a pipe whose reader has closed it. Only seen when SIGPIPE is ignored: at its default
  // the signal ends the process at the write.
  bool reader_gone = false;
};

// Writes every byte of `bytes` to the stream, after whatever the program had buffered through stdio, so
// the order on the screen is the order of the calls. Fails when a byte could not go out (a closed pipe,
// a full disk, a file-size limit, a device error).
std::expected<void, WriteFailure> write_stream(Stream stream, std::string_view bytes);

// Sends out what stdio still holds for the stream, and fails when stdio has lost bytes of it at any
// time since the last check (a write made by a library, or by the spinner's thread, that nobody read
// the result of). The check is then cleared.
std::expected<void, WriteFailure> flush_stream(Stream stream);

// write_stream for callers that need only the reason.
inline std::expected<void, std::string> write_all(Stream stream, std::string_view bytes) {
  if (auto written = write_stream(stream, bytes); !written)
    return std::unexpected(std::move(written.error().description));
  return {};
}

// Whether the stream is a terminal (colour and spinners are for people, not for pipes and files).
bool is_terminal(Stream stream);

}  // namespace pressby::sys
