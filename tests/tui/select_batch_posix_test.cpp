// Keys applied a batch at a time: a batch leaves the prompt as key-by-key application would, and
// draws one frame; a 32,000-character paste on a pseudo-terminal ends at the Esc after it, promptly.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/pty_session.hpp"
#include "tui/select.hpp"

namespace pressby::tui {
namespace {

const std::vector<std::string> kOptions = {"JavaScript", "Rust",       "Go",   "Python",  "Php",
                                           "Cpp",        "TypeScript", "Ruby", "Crystal", "Scala"};
const PromptText kPrompt{.question = "Which language do you want to check news?"};

// Keys written as text: "<" Backspace, "v" Down, "^" Up, ">" End, "n" Enter; anything else is typed.
std::vector<Key> keys_of(std::string_view script) {
  std::vector<Key> keys;
  for (char c : script) {
    switch (c) {
      case '<':
        keys.push_back(Key{KeyCode::Backspace, {}});
        break;
      case 'v':
        keys.push_back(Key{KeyCode::Down, {}});
        break;
      case '^':
        keys.push_back(Key{KeyCode::Up, {}});
        break;
      case '>':
        keys.push_back(Key{KeyCode::End, {}});
        break;
      case 'n':
        keys.push_back(Key{KeyCode::Enter, {}});
        break;
      default:
        keys.push_back(Key{KeyCode::Char, std::string(1, c)});
    }
  }
  return keys;
}

TEST(SelectState, ABatchOfKeysEndsWhereKeyByKeyWould) {
  // Filters that empty the list and come back (the highlight falls to the last option or 0 on the
  // way), moves between typed characters, Enter in the middle of a batch.
  const std::vector<std::string_view> scripts = {
      "",   ">a",   ">aX<<",  ">zz<<",   "vvvS<",       "r",    ">r<",     "vvvvtypx<<<<", "^pY",    "^pYn",
      "ca", "vcnR", ">c<<vv", "A<a<a<a", ">\xc3\xa9<u", "py>n", "vvvvvvv", "t<t<t>",       "Cry<<v", "^^ThOn<<"};
  for (std::string_view script : scripts) {
    SCOPED_TRACE(std::string(script));
    const auto keys = keys_of(script);
    SelectState one_by_one(kOptions, 4);
    for (const Key& key : keys) one_by_one.on_key(key);
    SelectState batched(kOptions, 4);
    batched.on_keys(keys);
    EXPECT_EQ(batched.filter(), one_by_one.filter());
    EXPECT_EQ(batched.matches(), one_by_one.matches());
    EXPECT_EQ(batched.highlight(), one_by_one.highlight());
    EXPECT_EQ(batched.scroll(), one_by_one.scroll());
    EXPECT_EQ(batched.status(), one_by_one.status());
    EXPECT_EQ(batched.chosen(), one_by_one.chosen());
  }
}

// A terminal whose keys are all typed before the prompt starts; it records every frame written.
class ScriptedTerminal final : public Terminal {
 public:
  explicit ScriptedTerminal(std::vector<Key> keys, Size size = {80, 24}) : keys_(keys.begin(), keys.end()) {
    size_ = size;
  }
  Size size() const override { return size_; }
  std::expected<Event, Error> read_event() override {
    if (keys_.empty()) return std::unexpected(Error{"end of input"});
    Key key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }
  bool key_ready() override { return !keys_.empty(); }
  void suspend() override {}
  std::expected<void, Error> write(std::string_view bytes) override {
    frames.emplace_back(bytes);
    return {};
  }

  std::vector<std::string> frames;

 private:
  std::deque<Key> keys_;
  Size size_;
};

TEST(RunSelectOn, KeysTypedAheadAreDrawnInOneFrame) {
  // A paste of 32,000 characters and the Esc after it: the first frame, then the cancelled one.
  std::vector<Key> keys(32000, Key{KeyCode::Char, "a"});
  keys.push_back(Key{KeyCode::Esc, {}});
  ScriptedTerminal terminal(keys);
  SelectState state(kOptions);
  run_select_on(terminal, state, kPrompt, false);
  EXPECT_EQ(state.status(), SelectStatus::Cancelled);
  EXPECT_EQ(state.filter(), std::string(32000, 'a'));
  ASSERT_EQ(terminal.frames.size(), 2u);
  EXPECT_NE(terminal.frames.back().find("<canceled>"), std::string::npos);

  // Typed ahead, a filter and Enter choose in the same frame.
  ScriptedTerminal typed(keys_of("pyn"));
  SelectState chosen(kOptions);
  run_select_on(typed, chosen, kPrompt, false);
  EXPECT_EQ(chosen.chosen(), std::optional<std::size_t>(3));
  EXPECT_EQ(typed.frames.size(), 2u);
}

void prompt_child() {
  auto chosen = run_select(kOptions, kPrompt, false);
  std::string report = chosen ? "chosen:" + std::to_string(*chosen) + "|" : "failed|";
  [[maybe_unused]] auto n = ::write(STDOUT_FILENO, report.data(), report.size());
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RunSelect, APasteIntoTheFilterDrawsAFewFramesAndTheEscAfterItCancels) {
  testing::PtySession child(prompt_child, 80, 24);
  ASSERT_TRUE(child.wait_for("type to filter]")) << child.output();
  // A terminal hands a paste over as fast as the program reads it; the pseudo-terminal holds less than
  // the whole, so it goes in 2,000-byte pieces, each ending with its number, the next one sent once
  // the number shows at the end of the filter.
  for (int piece = 10; piece < 26; ++piece) {
    const std::string mark = "<" + std::to_string(piece) + ">";
    child.send(std::string(2000 - mark.size(), 'a') + mark);
    ASSERT_TRUE(child.wait_for(mark)) << piece;
  }
  child.send("\x1b");
  ASSERT_TRUE(child.wait_for("failed|")) << child.output().size();
  EXPECT_EQ(child.wait_exit(), 0);
  // Each redraw starts by clearing below the frame's first row: one per batch the console delivered,
  // not one per character.
  EXPECT_LT(count(child.output(), "\x1b[J"), 200u) << count(child.output(), "\x1b[J");
  // No frame holds the whole filter: the question line is cut to the screen.
  EXPECT_LT(child.output().size(), 1u << 20);
}

}  // namespace
}  // namespace pressby::tui
