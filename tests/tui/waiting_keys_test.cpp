// The step that reads every waiting key: each key is handed over in order, the run ends where nothing
// more waits, at a resize or a stop, at the console's failure, or where the caller is done with keys.
#include "tui/waiting_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_terminal.hpp"

namespace pressby::tui {
namespace {

using pressby::testing::ScriptedTerminal;

// A script written as text: a letter is that key typed, "|" a pause, "R" a resize to 100x30, "Z" a stop,
// "X" the console failing.
std::vector<ScriptedTerminal::Item> script_of(std::string_view text) {
  std::vector<ScriptedTerminal::Item> items;
  for (char c : text) {
    if (c == '|') {
      items.emplace_back(ScriptedTerminal::Pause{});
    } else if (c == 'R') {
      items.emplace_back(ResizeEvent{Size{100, 30}});
    } else if (c == 'X') {
      items.emplace_back(ScriptedTerminal::HangUp{});
    } else if (c == 'Z') {
      items.emplace_back(SuspendEvent{});
    } else {
      items.emplace_back(Key{KeyCode::Char, std::string(1, c)});
    }
  }
  return items;
}

// One call of the step: the keys applied, then what ended the run.
std::string one_run(Terminal& terminal, char done_at) {
  std::string applied;
  auto ended = read_waiting_keys(terminal, [&](Key&& key) {
    applied += key.text;
    return key.text != std::string(1, done_at);
  });
  if (!ended) return applied + "/failed:" + ended.error().description;
  if (!*ended) return applied + "/keys";
  if (const auto* resize = std::get_if<ResizeEvent>(&**ended)) {
    return applied + "/resize:" + std::to_string(resize->size.cols) + "x" + std::to_string(resize->size.rows);
  }
  return applied + "/stop";
}

TEST(ReadWaitingKeys, HandsOverEveryWaitingKeyAndSaysWhatEndedTheRun) {
  struct Case {
    std::string_view script;
    char done_at;  // the key after which the caller is done with keys; 0 for none
    std::vector<std::string> runs;
  };
  const std::vector<Case> cases = {
      // A paste: every key in one run, in order.
      {"paste", 0, {"paste/keys", "/failed:end of input"}},
      // Nothing more waits: the run ends there, without waiting for the keys typed later.
      {"ab|c|de", 0, {"ab/keys", "c/keys", "de/keys", "/failed:end of input"}},
      // A resize or a stop first: no key, and it is said.
      {"Rab", 0, {"/resize:100x30", "ab/keys", "/failed:end of input"}},
      {"Z|a", 0, {"/stop", "a/keys", "/failed:end of input"}},
      // A Ctrl-Z inside a paste ends the run after the keys before it; the keys after it wait.
      {"abZcd", 0, {"ab/stop", "cd/keys", "/failed:end of input"}},
      {"abR|c", 0, {"ab/resize:100x30", "c/keys", "/failed:end of input"}},
      // The caller done with keys: the rest stay unread for the next run.
      {"aqbc", 'q', {"aq/keys", "bc/keys", "/failed:end of input"}},
      // The console fails after some keys: they are handed over first.
      {"abX", 0, {"ab/failed:hung up", "/failed:end of input"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script));
    ScriptedTerminal terminal(script_of(c.script));
    std::vector<std::string> runs;
    for (std::size_t i = 0; i < c.runs.size(); ++i) runs.push_back(one_run(terminal, c.done_at));
    EXPECT_EQ(runs, c.runs);
  }
}

}  // namespace
}  // namespace pressby::tui
