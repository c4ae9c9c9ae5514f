#pragma once
// The progress spinner: one terminal line animated by its own thread until finished.

#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/env.hpp"
#include "core/settings.hpp"

namespace pressby::tui {

struct FrameSet {
  std::span<const std::string_view> frames;
  std::chrono::milliseconds interval;
};

namespace frames {
extern const FrameSet globe;          // 🌍 🌎 🌏, 180 ms
extern const FrameSet clock_face;     // 🕛 🕐 ... 🕚, 100 ms
extern const FrameSet flip;           // _ _ _ - ` ` ' ´ - _ _ _, 70 ms
extern const FrameSet moon_phase;     // 🌑 ... 🌘, 80 ms
extern const FrameSet braille_ten;    // ⠋ ⠙ ⠹ ⠸ ⠼ ⠴ ⠦ ⠧ ⠇ ⠏, 80 ms
extern const FrameSet braille_eight;  // ⣾ ⣽ ⣻ ⢿ ⡿ ⣟ ⣯ ⣷, 80 ms
}  // namespace frames

// Where and how a spinner draws. Off a terminal it draws no frames and no escape sequences.
struct SpinnerOutput {
  std::FILE* stream = stdout;
  bool is_terminal = false;
  bool unicode_marks = false;  // Settings::unicode_marks and a terminal: ✔/✖, otherwise √/×

  static SpinnerOutput for_stdout(const Settings& settings, bool stdout_is_tty);
};

// A running spinner. The work it shows has failed unless finish() says otherwise: a spinner dropped
// without finish() (a fatal stop unwinding through its owner, an error returned past it) clears its
// line and prints nothing; fail() prints the failure mark for failures that are shown as such.
// Either way the thread is joined before the call or the destructor returns.
class ProgressSpinner {
 public:
  ProgressSpinner(ProgressSpinner&&) noexcept;
  ProgressSpinner& operator=(ProgressSpinner&&) noexcept;
  ~ProgressSpinner();

  // Result line: success mark, a blank, the text. Returns once the thread has ended. A spinner that
  // could not write throws OutputLost (a fatal stop when the reader of its pipe has gone).
  void finish();
  // Result line with the failure mark.
  void fail();

  struct State;

 private:
  explicit ProgressSpinner(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend ProgressSpinner start_spinner(const FrameSet&, std::string_view, const SpinnerOutput&);
};

ProgressSpinner start_spinner(const FrameSet& frames, std::string_view text, const SpinnerOutput& output);
// The program's spinners: on standard output, drawn as the context says (terminal, result marks).
ProgressSpinner start_spinner(const FrameSet& frames, std::string_view text, const Context& context);

}  // namespace pressby::tui
