// The decisions about private folders and files, the same on every platform; the system calls that
// gather their facts and carry them out are in posix/ and windows/.
#include "sys/private_files.hpp"

namespace pressby::sys {
namespace {

constexpr std::uint32_t kGroupAndOthers = 077;
constexpr std::uint32_t kWrittenByGroupOrOthers = 022;

}  // namespace

std::expected<void, std::string> judge_private_folder(const EntryFacts& folder, std::uint32_t user) {
  if (folder.kind != EntryFacts::Kind::Folder) return std::unexpected("its folder is not a folder");
  if (folder.owner != user) return std::unexpected("its folder belongs to another user");
  if ((folder.mode & kWrittenByGroupOrOthers) != 0) {
    return std::unexpected("its folder may be written by other users; chmod go-w on it makes it private");
  }
  return {};
}

std::expected<std::uint32_t, std::string> judge_private_file(const EntryFacts& file, std::uint32_t user) {
  switch (file.kind) {
    case EntryFacts::Kind::Link:
      return std::unexpected("a symbolic link stands in its place; it is not followed");
    case EntryFacts::Kind::Folder:
    case EntryFacts::Kind::Other:
      return std::unexpected("it is not a regular file");
    case EntryFacts::Kind::Regular:
      break;
  }
  if (file.owner != user) return std::unexpected("it belongs to another user");
  return file.mode & ~kGroupAndOthers;
}

}  // namespace pressby::sys
