// Keys applied a batch at a time: a batch leaves the prompt as key-by-key application would, and the
// prompt draws one frame for all the keys typed ahead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_terminal.hpp"
#include "tui/select.hpp"

namespace pressby::tui {
namespace {

using pressby::testing::ScriptedTerminal;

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

TEST(RunSelectOn, KeysTypedAheadAreDrawnInOneFrame) {
  // A paste of 32,000 characters and the Esc after it: the first frame, then the cancelled one.
  std::vector<Key> keys(32000, Key{KeyCode::Char, "a"});
  keys.push_back(Key{KeyCode::Esc, {}});
  ScriptedTerminal terminal(keys);
  SelectState state(kOptions);
  run_select_on(terminal, state, kPrompt, false);
  EXPECT_EQ(state.status(), SelectStatus::Cancelled);
  EXPECT_EQ(state.filter(), std::string(32000, 'a'));
  ASSERT_EQ(terminal.writes.size(), 2u);
  EXPECT_NE(terminal.writes.back().find("<canceled>"), std::string::npos);

  // Typed ahead, a filter and Enter choose in the same frame.
  ScriptedTerminal typed(keys_of("pyn"));
  SelectState chosen(kOptions);
  run_select_on(typed, chosen, kPrompt, false);
  EXPECT_EQ(chosen.chosen(), std::optional<std::size_t>(3));
  EXPECT_EQ(typed.writes.size(), 2u);
}

}  // namespace
}  // namespace pressby::tui
