#pragma once
// The terminal layer: key decoding, terminal size, and a session that owns raw mode, the alternate
// screen and the cursor while a prompt or the reader runs. POSIX termios and ANSI sequences.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/failure.hpp"

namespace pressby::tui {

struct Size {
  std::uint16_t cols = 50;
  std::uint16_t rows = 20;
  friend bool operator==(const Size&, const Size&) = default;
};

// The size of the terminal on `fd`; 50 columns by 20 rows when it cannot be read.
Size terminal_size(int fd);

enum class KeyCode {
  Char,  // a printable character, UTF-8 in Key::text
  Enter,
  Esc,
  Backspace,
  Tab,
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  End,
  Delete,
  CtrlC,
  Unknown,  // any other control or escape sequence
};

struct Key {
  KeyCode code = KeyCode::Unknown;
  std::string text;
  friend bool operator==(const Key&, const Key&) = default;
};

struct ResizeEvent {
  Size size;
};

using Event = std::variant<Key, ResizeEvent>;

// Pure byte-to-key decoder. A lone ESC is held until the next byte or a timeout.
class KeyDecoder {
 public:
  // Feeds one byte; appends the keys it completes.
  void feed(char byte, std::vector<Key>& out);
  // No byte arrived within the escape timeout: a pending lone ESC becomes Esc, a partial sequence Unknown.
  void timeout(std::vector<Key>& out);
  bool pending() const { return !buffer_.empty(); }

 private:
  std::string buffer_;
};

// Owns the controlling terminal (/dev/tty) for input and standard output for drawing. Every change it
// makes is undone in its destructor in the order raw mode, cursor, alternate screen; a signal-safe
// emergency restore does the same on SIGINT, SIGTERM, SIGHUP and SIGPIPE and then ends the process the
// way the signal asks. One session at a time: prompts and the reader never overlap. Raw mode keeps output
// processing, so a line feed still returns the carriage.
class TerminalSession {
 public:
  // Fails when there is no console (no /dev/tty, or it is not a terminal).
  static std::expected<std::unique_ptr<TerminalSession>, Error> open();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  std::expected<void, Error> enable_raw_mode();
  std::expected<void, Error> enter_alternate_screen();  // ESC[?1049h
  std::expected<void, Error> hide_cursor();             // ESC[?25l

  Size size() const;
  // Blocks until a key or a resize. An error means the console cannot be read any more (end of
  // input, a hang-up, an I/O error): callers end as if the user had left.
  std::expected<Event, Error> read_event();
  // Reads the keys typed so far without waiting and keeps them for read_event. True when one of them
  // is `wanted`, or when the console cannot be read any more.
  bool typed_ahead(const std::function<bool(const Key&)>& wanted);
  // Writes all bytes to standard output.
  std::expected<void, Error> write(std::string_view bytes);

  struct Impl;

 private:
  explicit TerminalSession(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pressby::tui
