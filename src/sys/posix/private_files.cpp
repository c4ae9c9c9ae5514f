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

EntryFacts facts_of(const struct stat& info) {
  EntryFacts facts;
  if (S_ISDIR(info.st_mode)) {
    facts.kind = EntryFacts::Kind::Folder;
  } else if (S_ISREG(info.st_mode)) {
    facts.kind = EntryFacts::Kind::Regular;
  } else if (S_ISLNK(info.st_mode)) {
    facts.kind = EntryFacts::Kind::Link;
  }
  facts.owner = static_cast<std::uint32_t>(info.st_uid);
  facts.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  return facts;
}

// The files are the effective user's: that is who creates them.
std::uint32_t user() { return static_cast<std::uint32_t>(::geteuid()); }

}  // namespace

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

std::expected<void, std::string> check_private_folder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(system_words(errno));
  return judge_private_folder(facts_of(info), user());
}

std::expected<void, std::string> create_private_file(const std::string& path) {
  // O_NOFOLLOW: a symbolic link in the file's place fails with ELOOP, and its target, there or not, is
  // neither opened nor created. Read-only, so a file the user write-protected is still opened (to be
  // judged) and keeps its protection; O_NONBLOCK, so a FIFO there does not stall the open.
  posix::FileDescriptor file(posix::retry_on_interrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600); }));
  if (file.get() < 0) {
    if (errno == ELOOP) return std::unexpected(judge_private_file({.kind = EntryFacts::Kind::Link}, user()).error());
    return std::unexpected(system_words(errno));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(system_words(errno));
  const EntryFacts facts = facts_of(info);
  auto mode = judge_private_file(facts, user());
  if (!mode) return std::unexpected(std::move(mode.error()));
  if (*mode != facts.mode && ::fchmod(file.get(), static_cast<mode_t>(*mode)) != 0) {
    return std::unexpected(system_words(errno));
  }
  return {};
}

}  // namespace pressby::sys
