#pragma once
// Reading whole files.

#include <cstddef>
#include <expected>
#include <string>

namespace pressby::sys {

struct FileRefusal {
  enum class Kind {
    System,      // the system refused (missing, no permission, a folder, an I/O error): see `description`
    NotRegular,  // a device, a FIFO, a socket: never read, so it cannot stall the program
    TooLarge,    // longer than the limit, at the start or while it was read
  };
  Kind kind = Kind::System;
  std::string description;  // the system's words, for Kind::System
};

// The bytes of the regular file at `path` when it holds at most `limit` of them.
std::expected<std::string, FileRefusal> read_regular_file(const std::string& path, std::size_t limit);

// Whether anything (a file, a folder, a device) is at `path`.
bool path_exists(const std::string& path);

// Moves the entry at `from` (a symbolic link itself, never what it points to) to the name `to`, which
// must not be taken. Fails with the system's description.
std::expected<void, std::string> move_entry(const std::string& from, const std::string& to);

// Everything on standard input, or in the file at `path`, read in as few calls as the system allows.
// Fails with the system's description.
std::expected<std::string, std::string> read_standard_input();
std::expected<std::string, std::string> read_whole_file(const std::string& path);

}  // namespace pressby::sys
