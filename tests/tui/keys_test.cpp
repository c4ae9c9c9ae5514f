// Key decoding as plain data: the bytes a terminal sends, the keys the program reads.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tui/keys.hpp"

namespace pressby::tui {
namespace {

// Runs the bytes through a fresh decoder one at a time, so no case inherits another's state.
// Without then_timeout, a sequence still pending at the end adds no key, as a lone ESC does; with
// it, the timeout settles what is left.
std::vector<Key> decode(std::string_view bytes, bool then_timeout = false) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char byte : bytes) decoder.feed(byte, keys);
  if (then_timeout) decoder.timeout(keys);
  return keys;
}

Key k(KeyCode code, std::string text = {}) { return Key{code, std::move(text)}; }

// Each case compares the whole key list, so a key too many fails as surely as a wrong one. In
// "\xc3x" the x cannot continue the character \xc3 opened: the lead byte becomes Unknown and x is
// still decoded as itself, not swallowed.
TEST(KeyDecoder, DecodesEveryKeyTheProgramReads) {
  struct Case {
    std::string_view bytes;
    std::vector<Key> keys;
  };
  // A hex escape in a literal takes in every hex digit after it, so text that starts with 0-9 or
  // a-f must go in a separate literal. "\xc3x" works because x is not a hex digit.
  const Case cases[] = {
      {"a", {k(KeyCode::Char, "a")}},
      {" ", {k(KeyCode::Char, " ")}},
      {"\r", {k(KeyCode::Enter)}},
      {"\n", {k(KeyCode::Enter)}},
      {"\x7f", {k(KeyCode::Backspace)}},
      {"\x08", {k(KeyCode::Backspace)}},
      {"\t", {k(KeyCode::Tab)}},
      {"\x03", {k(KeyCode::CtrlC)}},
      {"\x1a", {k(KeyCode::CtrlZ)}},
      {"\x01", {k(KeyCode::Unknown)}},
      {"\x1b[A", {k(KeyCode::Up)}},
      {"\x1b[B", {k(KeyCode::Down)}},
      {"\x1b[C", {k(KeyCode::Right)}},
      {"\x1b[D", {k(KeyCode::Left)}},
      {"\x1bOA", {k(KeyCode::Up)}},
      {"\x1bOB", {k(KeyCode::Down)}},
      {"\x1bOH", {k(KeyCode::Home)}},
      {"\x1bOF", {k(KeyCode::End)}},
      {"\x1b[H", {k(KeyCode::Home)}},
      {"\x1b[F", {k(KeyCode::End)}},
      {"\x1b[1~", {k(KeyCode::Home)}},
      {"\x1b[7~", {k(KeyCode::Home)}},
      {"\x1b[4~", {k(KeyCode::End)}},
      {"\x1b[8~", {k(KeyCode::End)}},
      {"\x1b[3~", {k(KeyCode::Delete)}},
      {"\x1b[5~", {k(KeyCode::PageUp)}},
      {"\x1b[6~", {k(KeyCode::PageDown)}},
      {"\x1b[1;5A", {k(KeyCode::Up)}},  // modifiers are ignored
      {"\x1b[15~", {k(KeyCode::Unknown)}},
      {"\x1b[<0;3;4M", {k(KeyCode::Unknown)}},
      // UTF-8 characters arrive whole; broken ones never reach the filter as text.
      {"\xc3\xa9", {k(KeyCode::Char, "\xc3\xa9")}},
      {"\xe2\x82\xac", {k(KeyCode::Char, "\xe2\x82\xac")}},
      {"\xf0\x9f\x8c\x8d", {k(KeyCode::Char, "\xf0\x9f\x8c\x8d")}},
      {"\xc2\x9b", {k(KeyCode::Unknown)}},  // C1 CSI
      {"\x80", {k(KeyCode::Unknown)}},
      {"\xe0\x80\x80", {k(KeyCode::Unknown), k(KeyCode::Unknown), k(KeyCode::Unknown)}},
      {"\xc3x", {k(KeyCode::Unknown), k(KeyCode::Char, "x")}},
      // Sequences back to back, and what follows a broken one.
      {"\x1b[B\r", {k(KeyCode::Down), k(KeyCode::Enter)}},
      {"PY", {k(KeyCode::Char, "P"), k(KeyCode::Char, "Y")}},
      {"\x1b\x1b[A", {k(KeyCode::Esc), k(KeyCode::Up)}},
      // Alt with a character comes as ESC and the character: the key counts, its modifier does not.
      {"\x1bq", {k(KeyCode::Char, "q")}},
      {"\x1bj", {k(KeyCode::Char, "j")}},
      {"\x1bJ", {k(KeyCode::Char, "J")}},
      {"\x1b\r", {k(KeyCode::Esc), k(KeyCode::Enter)}},
      {"\x1b[\x03", {k(KeyCode::Unknown), k(KeyCode::CtrlC)}},
  };
  for (const auto& c : cases) {
    // PrintToString quotes and escapes the control bytes, so a failing case is readable and does
    // not act on the terminal that shows it.
    EXPECT_EQ(decode(c.bytes), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.feed('\x1b', keys);
  EXPECT_TRUE(keys.empty());
  // No key has come out yet, but the decoder holds the ESC: it may still open a sequence such as
  // "\x1b[A". pending() is how a caller learns that a timeout is due.
  EXPECT_TRUE(decoder.pending());
  decoder.timeout(keys);
  EXPECT_EQ(keys, std::vector<Key>{k(KeyCode::Esc)});
  EXPECT_FALSE(decoder.pending());

  struct Case {
    std::string_view bytes;
    std::vector<Key> keys;
  };
  // However many bytes were held, the timeout turns an unfinished sequence into one Unknown:
  // "\xe2\x82" is two bytes and one key. With nothing held it adds no key.
  const Case partial[] = {
      {"\x1b[", {k(KeyCode::Unknown)}},
      {"\x1b[5", {k(KeyCode::Unknown)}},
      {"\x1bO", {k(KeyCode::Unknown)}},
      {"\xe2\x82", {k(KeyCode::Unknown)}},
      {"", {}},
  };
  for (const auto& c : partial) {
    EXPECT_EQ(decode(c.bytes, true), c.keys) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, OverlongSequenceIsDroppedNotBuffered) {
  std::string garbage = "\x1b[" + std::string(100, '1') + "A";
  auto keys = decode(garbage);
  ASSERT_FALSE(keys.empty());
  // Only the first key is pinned; how the remaining digits and the A come out is left open.
  EXPECT_EQ(keys.front(), k(KeyCode::Unknown));
  KeyDecoder decoder;
  std::vector<Key> out;
  for (char byte : garbage) decoder.feed(byte, out);
  // After all 103 bytes nothing is held back, so the next key typed would start afresh.
  EXPECT_FALSE(decoder.pending());
}

}  // namespace
}  // namespace pressby::tui
