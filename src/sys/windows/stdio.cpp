#include "sys/stdio.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "sys/windows/console_output.hpp"
#include "sys/windows/wide.hpp"

namespace pressby::sys {
namespace {

// The C library would turn every "\n" written through stdio into "\r\n": standard output and standard
// error are put in binary mode before main runs, so a pipe or a file gets the same bytes as on Linux.
// This file is linked into every program that prints, so the switch always happens.
const bool binary_standard_streams = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

HANDLE handle_of(Stream stream) {
  return GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}
std::FILE* file_of(Stream stream) { return stream == Stream::Output ? stdout : stderr; }

WriteFailure failure_from(DWORD error) {
  // Windows has no SIGPIPE: a pipe whose reader has gone is an ordinary write error there.
  return WriteFailure{.description = windows::describe_system_error(error),
                      .reader_gone = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA};
}

}  // namespace

// WriteFile on the handle (a pipe, a file), after whatever went through stdio first, so the order is the
// order of calls.
std::expected<void, WriteFailure> write_stream(Stream stream, std::string_view bytes) {
  (void)binary_standard_streams;
  if (std::fflush(file_of(stream)) != 0) {
    std::clearerr(file_of(stream));
    return std::unexpected(failure_from(GetLastError()));
  }
  // A console takes the program's escape sequences its own way (sys/windows/console_output.cpp).
  if (auto written = windows::write_to_console(stream, bytes)) {
    if (!*written) return std::unexpected(WriteFailure{.description = std::move(written->error())});
    return {};
  }
  const HANDLE handle = handle_of(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    if (bytes.empty()) return {};
    return std::unexpected(WriteFailure{.description = "Bad file descriptor"});
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr))
      return std::unexpected(failure_from(GetLastError()));
    if (written == 0) return std::unexpected(failure_from(ERROR_WRITE_FAULT));
    bytes.remove_prefix(written);
  }
  return {};
}

// Empties stdio's buffer of the stream; a loss stdio saw earlier is reported once, then forgotten.
std::expected<void, WriteFailure> flush_stream(Stream stream) {
  std::FILE* file = file_of(stream);
  const bool flushed = std::fflush(file) == 0;
  const DWORD error = GetLastError();
  const bool lost_before = std::ferror(file) != 0;
  std::clearerr(file);
  if (!flushed) return std::unexpected(failure_from(error != 0 ? error : ERROR_WRITE_FAULT));
  if (lost_before) return std::unexpected(failure_from(ERROR_WRITE_FAULT));
  return {};
}

// A console answers GetConsoleMode; a pipe, a file or the null device does not.
bool is_terminal(Stream stream) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(stream), &mode) != 0;
}

}  // namespace pressby::sys
