#pragma once
// The controlling terminal: the console a person types on, whatever standard input and output are.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace pressby::sys {

struct ConsoleSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};

// The size of the terminal behind `descriptor`; nothing when it is not a terminal or reports no size.
std::optional<ConsoleSize> terminal_size_of(int descriptor);

// What one read from the console brought.
struct ConsoleInput {
  enum class Kind {
    Bytes,    // `count` bytes are in the buffer
    Resized,  // the console changed its size, or was given back and taken again: draw afresh
    Suspend,  // the user asked to stop the program (job control): tidy the screen, then call suspend()
    Nothing,  // the wait ended before anything arrived
    Closed,   // the console cannot be read any more (end of input, a hang-up, an error): see `why`
  };
  Kind kind = Kind::Nothing;
  std::size_t count = 0;
  std::string why;
};

// Owns the controlling terminal while a prompt or the reader runs. Every change it makes (raw mode,
// hidden cursor, alternate screen) is undone when it goes, in the order raw mode, cursor, alternate
// screen; an emergency restore does the same when the process is told to end (interrupt, terminate,
// hang-up, a broken output pipe) and then ends it the way it was asked. Drawing goes to standard output,
// and the restore falls back to the console when standard output is gone. One console at a time.
class Console {
 public:
  // Fails, with a description starting "no console", when the process has no controlling terminal.
  static std::expected<std::unique_ptr<Console>, std::string> open();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Keys arrive one by one, unechoed, Ctrl-C among them; a line break written still returns the carriage.
  std::expected<void, std::string> enable_raw_mode();
  std::expected<void, std::string> enter_alternate_screen();
  std::expected<void, std::string> hide_cursor();

  std::optional<ConsoleSize> size() const;

  // Reads what the console has, waiting at most `wait` for it (forever without one); a change of size
  // or a request to stop ends the wait only when `watch_resize` is set (it is kept for a later read
  // otherwise).
  ConsoleInput read(std::span<char> buffer, std::optional<std::chrono::milliseconds> wait, bool watch_resize);

  // Job control: gives the console back exactly as on exit (raw mode, cursor, alternate screen), stops
  // the program until the user continues it, then takes back what it had. Returns at once where the
  // program may not stop (the stop signal was ignored when the console was opened).
  void suspend();

  struct Impl;

 private:
  explicit Console(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pressby::sys
