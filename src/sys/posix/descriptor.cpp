#include "sys/posix/descriptor.hpp"

#include <unistd.h>

#include <cerrno>

#include "sys/posix/retry.hpp"

namespace pressby::sys::posix {

FileDescriptor::~FileDescriptor() { reset(-1); }

void FileDescriptor::reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool write_fully(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    ssize_t n = retry_on_interrupt([&]() noexcept { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return false;
    if (n == 0) {
      // A write that takes nothing and reports nothing would loop for ever.
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace pressby::sys::posix
