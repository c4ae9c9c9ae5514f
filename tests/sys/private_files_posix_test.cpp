// Private folders and files (the history's place): the decisions as functions of what stat says, and the
// system calls that gather those facts and carry the decisions out, on real files in a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/scoped.hpp"
#include "sys/private_files.hpp"

namespace pressby::sys {
namespace {

using testing::TempDir;
using Kind = EntryFacts::Kind;

constexpr std::uint32_t kUser = 1000;
constexpr std::uint32_t kOther = 1001;
// Who owns files in a test that is run as root, for the cases of another user's folder or file.
constexpr uid_t kNobody = 65534;

const std::string kWritableByOthers = "its folder may be written by other users; chmod go-w on it makes it private";

std::uint32_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(PrivateFiles, TheDecisionsFollowTheKindTheOwnerAndTheMode) {
  struct FolderCase {
    EntryFacts folder;
    std::string refusal;  // empty: fit
  };
  const FolderCase folders[] = {
      {{Kind::Folder, kUser, 0700}, ""},
      {{Kind::Folder, kUser, 0755}, ""},
      {{Kind::Folder, kUser, 0500}, ""},
      {{Kind::Folder, kUser, 01700}, ""},
      {{Kind::Folder, kUser, 0770}, kWritableByOthers},
      {{Kind::Folder, kUser, 0720}, kWritableByOthers},
      {{Kind::Folder, kUser, 0702}, kWritableByOthers},
      {{Kind::Folder, kUser, 01777}, kWritableByOthers},
      {{Kind::Folder, kOther, 0700}, "its folder belongs to another user"},
      {{Kind::Folder, 0, 0755}, "its folder belongs to another user"},
      {{Kind::Regular, kUser, 0700}, "its folder is not a folder"},
  };
  for (const auto& c : folders) {
    const auto judged = judge_private_folder(c.folder, kUser);
    EXPECT_EQ(judged ? "" : judged.error(), c.refusal) << std::oct << c.folder.mode << " owner " << c.folder.owner;
  }

  struct FileCase {
    EntryFacts file;
    std::uint32_t mode;   // the mode it must have, when it is fit
    std::string refusal;  // empty: fit
  };
  const FileCase files[] = {
      {{Kind::Regular, kUser, 0600}, 0600, ""},
      {{Kind::Regular, kUser, 0644}, 0600, ""},
      {{Kind::Regular, kUser, 0666}, 0600, ""},
      {{Kind::Regular, kUser, 0640}, 0600, ""},
      {{Kind::Regular, kUser, 0400}, 0400, ""},  // write-protected by the user: kept so
      {{Kind::Regular, kUser, 0444}, 0400, ""},
      {{Kind::Regular, kUser, 0000}, 0000, ""},
      {{Kind::Regular, kOther, 0600}, 0, "it belongs to another user"},
      {{Kind::Link, kUser, 0777}, 0, "a symbolic link stands in its place; it is not followed"},
      {{Kind::Folder, kUser, 0700}, 0, "it is not a regular file"},
      {{Kind::Other, kUser, 0600}, 0, "it is not a regular file"},
  };
  for (const auto& c : files) {
    const auto judged = judge_private_file(c.file, kUser);
    EXPECT_EQ(judged ? "" : judged.error(), c.refusal) << std::oct << c.file.mode << " owner " << c.file.owner;
    if (judged) {
      EXPECT_EQ(*judged, c.mode) << std::oct << c.file.mode;
    }
  }
}

TEST(PrivateFiles, AFolderOthersMayWriteIsRefused) {
  struct Case {
    mode_t mode;
    bool fit;
  };
  for (const Case c : {Case{0700, true}, Case{0755, true}, Case{0770, false}, Case{0777, false}, Case{0703, false}}) {
    TempDir dir;
    const std::string folder = dir.path() + "/pressby";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    const auto checked = check_private_folder(folder);
    EXPECT_EQ(checked.has_value(), c.fit) << std::oct << c.mode;
    if (!c.fit && !checked) {
      EXPECT_EQ(checked.error(), kWritableByOthers);
    }
  }
  TempDir dir;
  EXPECT_EQ(check_private_folder(dir.write("pressby", "a file")).error(), "its folder is not a folder");
  EXPECT_EQ(check_private_folder(dir.path() + "/missing").error(), "No such file or directory");
}

// Only the superuser can give a folder or a file to another user; run as anyone else, the decision
// table above is what covers another owner.
TEST(PrivateFiles, AnotherUsersFolderOrFileIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  // The superuser judges by its own id (0): the folder and the file are given to nobody.
  TempDir dir;
  const std::string folder = dir.path() + "/pressby";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(check_private_folder(folder).error(), "its folder belongs to another user");

  const std::string file = dir.write("history.sqlite3", "");
  ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(create_private_file(file).error(), "it belongs to another user");
  EXPECT_EQ(mode_of(file), 0644u);  // left as it was
}

TEST(PrivateFiles, AFileIsCreatedPrivateAndAnExistingOneLosesGroupAndOthersAccess) {
  TempDir dir;
  const std::string fresh = dir.path() + "/fresh.sqlite3";
  ASSERT_TRUE(create_private_file(fresh));
  EXPECT_EQ(mode_of(fresh), 0600u);

  struct Case {
    mode_t before;
    std::uint32_t after;
  };
  for (const Case c : {Case{0644, 0600}, Case{0666, 0600}, Case{0640, 0600}, Case{0600, 0600}, Case{0400, 0400}}) {
    const std::string file = dir.write("history.sqlite3", "what the store held");
    ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
    EXPECT_TRUE(create_private_file(file)) << std::oct << c.before;
    EXPECT_EQ(mode_of(file), c.after) << std::oct << c.before;
    EXPECT_EQ(testing::read_file(file), "what the store held");
  }
}

TEST(PrivateFiles, ASymbolicLinkInTheFilesPlaceIsNotFollowedAndItsTargetNotCreated) {
  TempDir dir;
  const std::string link = dir.path() + "/history.sqlite3";
  const std::string refusal = "a symbolic link stands in its place; it is not followed";

  // A link to nothing yet: following it would create its target.
  const std::string absent = dir.path() + "/elsewhere.sqlite3";
  ASSERT_EQ(::symlink(absent.c_str(), link.c_str()), 0);
  EXPECT_EQ(create_private_file(link).error(), refusal);
  EXPECT_FALSE(std::filesystem::exists(absent));
  ASSERT_EQ(::unlink(link.c_str()), 0);

  // A link to someone's file: its mode is not changed through the link.
  const std::string target = dir.write("other.txt", "not ours");
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(create_private_file(link).error(), refusal);
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(testing::read_file(target), "not ours");
}

TEST(PrivateFiles, SomethingElseInTheFilesPlaceIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string fifo = dir.path() + "/history.sqlite3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(create_private_file(fifo).error(), "it is not a regular file");
  const std::string folder = dir.path() + "/folder.sqlite3";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  EXPECT_FALSE(create_private_file(folder));
}

}  // namespace
}  // namespace pressby::sys
