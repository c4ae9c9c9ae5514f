#pragma once
// The terminal as prompts and the reader use it: its size, and a session that owns the console (raw mode,
// the alternate screen, the cursor) while a prompt or the reader runs and turns its input into keys.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/failure.hpp"
#include "tui/keys.hpp"

namespace pressby::tui {

// The size of the terminal on `fd`; 50 columns by 20 rows when it cannot be read.
Size terminal_size(int fd);

struct ResizeEvent {
  Size size;
};

// The user asked to stop the program (Ctrl-Z, or the stop signal): the caller takes away what it
// would not leave on the screen on exit, calls TerminalSession::suspend, then draws afresh.
struct SuspendEvent {};

using Event = std::variant<Key, ResizeEvent, SuspendEvent>;

// What a prompt or the reader needs of a terminal: events in, frames out. TerminalSession is the
// real one; tests script their own.
class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual Size size() const = 0;
  // Blocks until a key, a resize (also: the console was given back and taken again, so everything is
  // drawn afresh) or a request to stop. An error means the console cannot be read any more (end of
  // input, a hang-up, an I/O error): callers end as if the user had left.
  virtual std::expected<Event, Error> read_event() = 0;
  // Whether read_event has a key to give without waiting: callers apply every key already typed or
  // pasted before they draw the next frame.
  virtual bool key_ready() = 0;
  // Gives the console back as on exit, stops the program until it is continued, then takes the
  // console back.
  virtual void suspend() = 0;
  // Writes all bytes to standard output.
  virtual std::expected<void, Error> write(std::string_view bytes) = 0;
};

// Owns the console (sys::Console: the controlling terminal for input, standard output for drawing). Every
// change it makes is undone when it goes, in the order raw mode, cursor, alternate screen, and also when
// the process is told to end (interrupt, terminate, hang-up, a broken output pipe). One session at a
// time: prompts and the reader never overlap. Raw mode keeps output processing, so a line feed still
// returns the carriage.
class TerminalSession final : public Terminal {
 public:
  // Fails when there is no console (no /dev/tty, or it is not a terminal).
  static std::expected<std::unique_ptr<TerminalSession>, Error> open();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  std::expected<void, Error> enable_raw_mode();
  std::expected<void, Error> enter_alternate_screen();  // ESC[?1049h
  std::expected<void, Error> hide_cursor();             // ESC[?25l

  Size size() const override;
  std::expected<Event, Error> read_event() override;
  bool key_ready() override;
  void suspend() override;
  // Reads the keys typed so far without waiting and keeps them for read_event. True when one of them
  // is `wanted`, or when the console cannot be read any more.
  bool typed_ahead(const std::function<bool(const Key&)>& wanted);
  std::expected<void, Error> write(std::string_view bytes) override;

  struct Impl;

 private:
  explicit TerminalSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pressby::tui
