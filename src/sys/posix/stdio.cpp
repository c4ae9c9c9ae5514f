#include "sys/stdio.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sys/posix/descriptor.hpp"

namespace pressby::sys {
namespace {

int descriptor_of(Stream stream) { return stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO; }
std::FILE* file_of(Stream stream) { return stream == Stream::Output ? stdout : stderr; }

WriteFailure failure_from(int error) {
  if (error == 0) error = EIO;  // a failure that set no reason still lost bytes
  return WriteFailure{.description = std::strerror(error), .reader_gone = error == EPIPE};
}

// Empties stdio's buffer of the stream. A failure is reported once: stdio's error mark is cleared, so
// the next check looks only at what happens after it.
std::expected<void, WriteFailure> flush_file(std::FILE* file) {
  errno = 0;
  const bool flushed = std::fflush(file) == 0;
  const int error = errno;
  const bool lost_before = std::ferror(file) != 0;
  std::clearerr(file);
  if (!flushed) return std::unexpected(failure_from(error));
  // The bytes were lost by an earlier write whose reason is gone with it.
  if (lost_before) return std::unexpected(failure_from(EIO));
  return {};
}

}  // namespace

std::expected<void, WriteFailure> write_stream(Stream stream, std::string_view bytes) {
  // Whatever went through stdio first goes out first.
  errno = 0;
  if (std::fflush(file_of(stream)) != 0) {
    const int error = errno;
    std::clearerr(file_of(stream));
    return std::unexpected(failure_from(error));
  }
  if (!posix::write_fully(descriptor_of(stream), bytes)) return std::unexpected(failure_from(errno));
  return {};
}

std::expected<void, WriteFailure> flush_stream(Stream stream) { return flush_file(file_of(stream)); }

bool is_terminal(Stream stream) { return ::isatty(descriptor_of(stream)) == 1; }

}  // namespace pressby::sys
