// The reader on a pseudo-terminal reads keys in batches: a 32,000-character paste draws a frame per
// piece the terminal hands over, not one per character, and the q after it leaves at once.
#include <gtest/gtest.h>

#include <string>

#include "reader/frame.hpp"
#include "reader/viewer.hpp"
#include "support/pty_session.hpp"

namespace pressby {
namespace {

void reader_child() {
  std::string page;
  for (int i = 1; i <= 400; ++i) page += "row " + std::to_string(1000 + i) + "\n\n";
  const std::string text = reader_text(key_line(false), page);
  const char* report = run_viewer(text, reader_skin()) ? "left|" : "failed|";
  [[maybe_unused]] auto n = ::write(STDOUT_FILENO, report, std::char_traits<char>::length(report));
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RunViewer, APasteIsReadInBatchesAndTheQAfterItLeaves) {
  testing::PtySession child(reader_child, 80, 24);
  ASSERT_TRUE(child.wait_for("row 1005")) << child.output();
  // Pieces of 2,000 keys the reader has no use for, each ending with J (a page: twelve rows of the
  // text), sent once the page of the piece before shows.
  for (int piece = 1; piece <= 16; ++piece) {
    child.send(std::string(1999, 'x') + "J");
    ASSERT_TRUE(child.wait_for("row " + std::to_string(1000 + 12 * piece + 6))) << piece;
  }
  child.send("q");
  ASSERT_TRUE(child.wait_for("left|")) << child.output().size();
  EXPECT_EQ(child.wait_exit(), 0);
  // Every frame starts at the area's top left corner.
  EXPECT_LT(count(child.output(), "\x1b[1;1H"), 200u) << count(child.output(), "\x1b[1;1H");
}

}  // namespace
}  // namespace pressby
