#pragma once
// File descriptors: the owner that closes one, and the write that sends everything.

#include <string_view>

namespace pressby::sys::posix {

// Owns a file descriptor: closed when the owner goes. A negative value owns nothing.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const noexcept { return fd_; }
  // Closes what it owned and owns `fd` instead.
  void reset(int fd) noexcept;

 private:
  int fd_;
};

// Writes every byte, however many calls the system needs. False when a write fails (errno says why).
// Async-signal-safe: the emergency terminal restore uses it.
bool write_fully(int fd, std::string_view bytes) noexcept;

}  // namespace pressby::sys::posix
