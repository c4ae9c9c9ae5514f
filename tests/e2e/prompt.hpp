#pragma once
// The program's prompts as a user meets them in the pseudo-terminal: wait until one asks, then type.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/pty_session.hpp"

namespace pressby::testing {

// Whether the prompt asking `question` waits for keys: the cursor shown on the question line, right
// after the question and the blank before the (still empty) filter. The prompt takes the console
// into raw mode before it draws, so from then on every key reaches it as typed.
inline bool waits_at_prompt(const ScreenModel& screen, std::string_view question) {
  return !screen.alternate() && screen.cursor_visible() && screen.line(screen.row()) == "? " + std::string(question) &&
         screen.col() == question.size() + 3;
}

// Waits until the prompt asking `question` waits for keys, then types `keys`.
inline void answer(PtySession& pty, std::string_view question, std::string_view keys) {
  ASSERT_TRUE(pty.wait_until_drawn([&](const ScreenModel& screen) { return waits_at_prompt(screen, question); }))
      << "waiting for: " << question << "\n"
      << pty.screen();
  pty.send(keys);
}

}  // namespace pressby::testing
