#pragma once
// Files that hold what the user did: kept where only the user can read them, on platforms that have
// permission modes (folders 0700, files 0600); elsewhere they are plain folders and files. As ssh and gpg
// treat their folders, a folder that someone else could write is not used: whoever may write it may put
// a link or a file of their own in the place of ours.

#include <cstdint>
#include <expected>
#include <string>

namespace pressby::sys {

// Creates the folder at `path` and every missing folder above it, each readable by the user alone.
// A folder that is already there is left as it is. Fails with the system's words.
std::expected<void, std::string> create_private_folders(const std::string& path);

// Whether the folder at `path` (a symbolic link to it is followed) is fit to hold private files: the
// user's own, and writable by nobody else (see judge_private_folder). Fails with the system's words or
// the reason. Windows: a folder under the user's profile is the user's own, so only that it exists.
std::expected<void, std::string> check_private_folder(const std::string& path);

// Creates an empty file at `path`, readable and writable by the user alone, unless something is there
// already. What is there must be the user's own regular file and is never followed when it is a
// symbolic link; it keeps its content and loses whatever access it gave its group and others (0644
// becomes 0600, 0400 stays 0400). Fails with the system's words or the reason (see judge_private_file).
// Windows: only the symbolic link (any reparse point) is refused.
std::expected<void, std::string> create_private_file(const std::string& path);

// What the system tells of a folder or a file (from lstat, or stat where links are followed), for the
// decisions below.
struct EntryFacts {
  enum class Kind { Folder, Regular, Link, Other };
  Kind kind = Kind::Other;
  std::uint32_t owner = 0;  // the owner's user id
  std::uint32_t mode = 0;   // the permission bits, 07777 at most
};

// The decisions, as pure functions of those facts and the user's id (the effective one).
// A folder for private files: a folder, owned by `user`, with no write bit for group or others.
std::expected<void, std::string> judge_private_folder(const EntryFacts& folder, std::uint32_t user);
// A file already in a private file's place: the permission bits it must have (its own without those of
// group and others), or why it is not used: a symbolic link, not a regular file, another user's.
std::expected<std::uint32_t, std::string> judge_private_file(const EntryFacts& file, std::uint32_t user);

}  // namespace pressby::sys
