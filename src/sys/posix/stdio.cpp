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

}  // namespace

std::expected<void, std::string> write_all(Stream stream, std::string_view bytes) {
  // Whatever went through stdio first goes out first.
  errno = 0;
  if (std::fflush(file_of(stream)) != 0) {
    std::clearerr(file_of(stream));
    return std::unexpected(std::string(std::strerror(errno != 0 ? errno : EIO)));
  }
  if (!posix::write_fully(descriptor_of(stream), bytes)) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

bool is_terminal(Stream stream) { return ::isatty(descriptor_of(stream)) == 1; }

}  // namespace pressby::sys
