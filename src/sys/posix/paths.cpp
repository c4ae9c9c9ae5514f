/*
 * Finds the real user's home folder in the account database, without consulting HOME, and reports
 * the path style.
 */
#include "sys/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pressby::sys {

std::optional<std::string> account_home_folder() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the entry did not fit: 16384 bytes become 32768, and so on.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  // Copied because pw_dir points into buffer.
  return std::string(found->pw_dir);
}

PathStyle path_style() { return PathStyle::Posix; }

}  // namespace pressby::sys
