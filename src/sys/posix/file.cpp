#include "sys/file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "sys/posix/descriptor.hpp"
#include "sys/posix/retry.hpp"

namespace pressby::sys {
namespace {

std::string system_words(int error) { return std::strerror(error); }

FileRefusal refused_by_system(int error) { return FileRefusal{FileRefusal::Kind::System, system_words(error)}; }

// In a fresh process every 4 KiB page of a new buffer costs a page fault when it is first written, and
// on virtual machines a fault is dear: reading a 10 MiB page into plain memory costs several times the
// read itself. Memory advised for huge pages takes one fault per 2 MiB. Only advice: where the system
// does not take it, nothing changes.
void advise_huge_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (size < kHugePage) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
  ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The whole input in as few reads as the system allows: a regular file is read at its size in one
// go; a pipe grows the buffer as it fills. One more read confirms the end.
std::expected<std::string, std::string> read_everything(int in) {
  struct stat info {};
  std::size_t expected = 0;
  if (::fstat(in, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    expected = static_cast<std::size_t>(info.st_size);
  }
  // Filled by read() itself, not zeroed first: a regular file is read at its size, in one call.
  std::string bytes;
  std::size_t room = std::max<std::size_t>(expected + 1, 64 * 1024);
  for (std::size_t used = 0;;) {
    ssize_t n = 0;
    bytes.resize_and_overwrite(room, [&](char* data, std::size_t size) {
      advise_huge_pages(data, size);
      n = posix::retry_on_interrupt([&] { return ::read(in, data + used, size - used); });
      return used + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    });
    if (n < 0) return std::unexpected(system_words(errno));
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used == room) room *= 2;
  }
  return bytes;
}

}  // namespace

// Opening without blocking keeps a FIFO in the file's place from stalling the program (the open waits
// for a writer otherwise); the type is then checked on the open descriptor, so a device or a FIFO is
// never read.
std::expected<std::string, FileRefusal> read_regular_file(const std::string& path, std::size_t limit) {
  posix::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return std::unexpected(refused_by_system(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(refused_by_system(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(refused_by_system(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(FileRefusal{FileRefusal::Kind::NotRegular, {}});
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    return std::unexpected(FileRefusal{FileRefusal::Kind::TooLarge, {}});
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t got = posix::retry_on_interrupt([&] { return ::read(file.get(), chunk, sizeof chunk); });
    if (got < 0) return std::unexpected(refused_by_system(errno));
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    // The file may have grown since fstat.
    if (text.size() > limit) return std::unexpected(FileRefusal{FileRefusal::Kind::TooLarge, {}});
  }
  return text;
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::expected<void, std::string> move_entry(const std::string& from, const std::string& to) {
  // link and unlink rather than rename: rename would quietly replace a file already at `to`.
  if (::link(from.c_str(), to.c_str()) != 0) return std::unexpected(system_words(errno));
  if (::unlink(from.c_str()) != 0) return std::unexpected(system_words(errno));
  return {};
}

std::expected<std::string, std::string> read_standard_input() { return read_everything(STDIN_FILENO); }

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
  const posix::FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (opened.get() < 0) return std::unexpected(system_words(errno));
  return read_everything(opened.get());
}

}  // namespace pressby::sys
