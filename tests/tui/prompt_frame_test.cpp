// A prompt's frame replaces the one before it in place: back to its first row (however many rows its
// first line wrapped to), clear below, draw, and leave the cursor after the first line's text.
#include "tui/prompt_frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pressby::tui {
namespace {

TEST(PromptFrame, EachFrameStartsByTakingTheOneBeforeAway) {
  const std::vector<std::string> three = {"? Pick ab", "> one", "[help]"};
  const std::vector<std::string> wrapped = {"? " + std::string(98, 'x'), "> one", "[help]"};  // 100 columns
  struct Draw {
    const std::vector<std::string>& lines;
    Size size;
    FrameCursor cursor;
    std::string bytes;
  };
  const std::vector<Draw> draws = {
      // The first frame: drawn where the cursor is; the cursor goes up two rows, right nine columns.
      {three, {80, 24}, FrameCursor::AfterFirstLine, "? Pick ab\r\n> one\r\n[help]\x1b[2A\r\x1b[9C"},
      // The cursor was on the first row: back to its first column, clear below.
      {wrapped,
       {80, 24},
       FrameCursor::AfterFirstLine,
       "\r\x1b[J? " + std::string(98, 'x') + "\r\n> one\r\n[help]\x1b[2A\r\x1b[20C"},
      // The first line took two rows and the cursor stands on the second.
      {three, {80, 24}, FrameCursor::AfterFirstLine, "\r\x1b[1A\x1b[J? Pick ab\r\n> one\r\n[help]\x1b[2A\r\x1b[9C"},
      // A new width: the screen is cleared and the frame drawn at its top.
      {three, {60, 24}, FrameCursor::AfterFirstLine, "\x1b[H\x1b[2J? Pick ab\r\n> one\r\n[help]\x1b[2A\r\x1b[9C"},
      // A finished prompt leaves the cursor below it.
      {three, {60, 24}, FrameCursor::BelowFrame, "\r\x1b[J? Pick ab\r\n> one\r\n[help]\r\n"},
  };
  PromptFrame frame;
  EXPECT_EQ(frame.erase(), "");
  for (std::size_t i = 0; i < draws.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frame.draw(draws[i].lines, draws[i].size, draws[i].cursor), draws[i].bytes);
  }
  EXPECT_EQ(frame.erase(), "\r\x1b[J");
  // Taken away (around a stop): the next frame is drawn where the cursor stands, taller than the screen or not.
  frame.forget();
  EXPECT_EQ(frame.draw(three, {60, 2}, FrameCursor::BelowFrame), "? Pick ab\r\n> one\r\n[help]\r\n");
  EXPECT_EQ(frame.draw(three, {60, 2}, FrameCursor::BelowFrame), "\x1b[H\x1b[2J? Pick ab\r\n> one\r\n[help]\r\n");
}

}  // namespace
}  // namespace pressby::tui
