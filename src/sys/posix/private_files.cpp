#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sys/posix/descriptor.hpp"
#include "sys/posix/retry.hpp"
#include "sys/private_files.hpp"

namespace pressby::sys {
namespace {

std::string system_words(int error) { return std::strerror(error); }

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

PathStyle path_style() { return PathStyle::Posix; }

std::expected<void, std::string> create_private_folders(const std::string& path) {
  if (path.empty()) return std::unexpected(system_words(ENOENT));
  // Every prefix ending before a '/' is a folder to have, then the whole path.
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string prefix = at == std::string::npos ? path : path.substr(0, at);
    if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0700) != 0) {
      const int error = errno;
      if (error != EEXIST || !is_folder(prefix))
        return std::unexpected(system_words(error == EEXIST ? ENOTDIR : error));
    }
    if (at == std::string::npos) break;
  }
  return {};
}

std::expected<void, std::string> create_private_file(const std::string& path) {
  // O_EXCL: a file already there, whatever it holds, is left alone.
  posix::FileDescriptor file(posix::retry_on_interrupt(
      [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600); }));
  if (file.get() < 0 && errno != EEXIST) return std::unexpected(system_words(errno));
  return {};
}

}  // namespace pressby::sys
