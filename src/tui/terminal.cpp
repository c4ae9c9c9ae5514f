#include "tui/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

namespace pressby::tui {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kEnterAlternate = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
constexpr int kEscapeTimeoutMs = 50;
// Longer CSI sequences than this are garbage, not keys.
constexpr std::size_t kMaxSequence = 32;

// SIGPIPE too: output piped into a program that has quit (pressby today | head) must not leave the
// console raw.
constexpr std::array kHandledSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

Error errno_error(std::string_view what) { return Error{std::string(what) + ": " + std::strerror(errno)}; }

// What the emergency restore needs, readable from a signal handler. Only one session changes the
// terminal at a time (prompts and the reader never overlap).
struct EmergencyState {
  volatile std::sig_atomic_t tty = -1;
  volatile std::sig_atomic_t raw = 0;
  volatile std::sig_atomic_t cursor_hidden = 0;
  volatile std::sig_atomic_t alternate = 0;
  volatile std::sig_atomic_t resize_pipe = -1;
  termios saved{};
};
EmergencyState g_state;

bool write_all_raw(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A restoring sequence goes where the drawing went; when standard output is a pipe that has closed,
// the console itself still needs it.
void write_restore(std::string_view bytes) noexcept {
  if (!write_all_raw(STDOUT_FILENO, bytes) && g_state.tty >= 0) write_all_raw(g_state.tty, bytes);
}

// Async-signal-safe: tcsetattr and write only.
void restore_terminal_now() noexcept {
  if (g_state.raw && g_state.tty >= 0) ::tcsetattr(g_state.tty, TCSANOW, &g_state.saved);
  g_state.raw = 0;
  if (g_state.cursor_hidden) write_restore(kShowCursor);
  g_state.cursor_hidden = 0;
  if (g_state.alternate) write_restore(kLeaveAlternate);
  g_state.alternate = 0;
}

extern "C" void on_terminating_signal(int signal) {
  int saved_errno = errno;
  restore_terminal_now();
  // End the way the signal asks: default action, delivered once this handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(signal, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal);
  errno = saved_errno;
}

extern "C" void on_resize_signal(int) {
  int saved_errno = errno;
  if (g_state.resize_pipe >= 0) {
    char byte = 'w';
    [[maybe_unused]] ssize_t n = ::write(g_state.resize_pipe, &byte, 1);
  }
  errno = saved_errno;
}

bool is_csi_final(unsigned char c) { return c >= 0x40 && c <= 0x7e; }
bool is_csi_body(unsigned char c) { return c >= 0x20 && c <= 0x3f; }

Key key(KeyCode code, std::string text = {}) { return Key{code, std::move(text)}; }

// ESC [ params final: arrows, Home/End and the "~" forms.
// The final letters that both the CSI and the SS3 forms use for arrows, Home and End.
std::optional<KeyCode> cursor_key(char final) {
  switch (final) {
    case 'A':
      return KeyCode::Up;
    case 'B':
      return KeyCode::Down;
    case 'C':
      return KeyCode::Right;
    case 'D':
      return KeyCode::Left;
    case 'H':
      return KeyCode::Home;
    case 'F':
      return KeyCode::End;
    default:
      return std::nullopt;
  }
}

Key decode_csi(std::string_view seq) {
  std::string_view body = seq.substr(2, seq.size() - 3);
  char final = seq.back();
  if (auto code = cursor_key(final)) return key(*code);
  switch (final) {
    case '~': {
      int number = 0;
      for (char c : body) {
        if (c < '0' || c > '9') break;
        number = number * 10 + (c - '0');
        if (number > 1000) break;
      }
      switch (number) {
        case 1:
        case 7:
          return key(KeyCode::Home);
        case 4:
        case 8:
          return key(KeyCode::End);
        case 3:
          return key(KeyCode::Delete);
        case 5:
          return key(KeyCode::PageUp);
        case 6:
          return key(KeyCode::PageDown);
        default:
          return key(KeyCode::Unknown);
      }
    }
    default:
      return key(KeyCode::Unknown);
  }
}

// ESC O final: the application-mode forms of arrows, Home, End and keypad Enter.
Key decode_ss3(char final) {
  if (auto code = cursor_key(final)) return key(*code);
  return key(final == 'M' ? KeyCode::Enter : KeyCode::Unknown);
}

// Number of continuation bytes after a UTF-8 lead byte, or -1 when it cannot start a character.
int utf8_continuations(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 1;
  if (lead >= 0xe0 && lead <= 0xef) return 2;
  if (lead >= 0xf0 && lead <= 0xf4) return 3;
  return -1;
}

// Whether `next` may follow the bytes already in `partial` (overlongs, surrogates and values past
// U+10FFFF are refused at the second byte).
bool utf8_accepts(std::string_view partial, unsigned char next) {
  if (next < 0x80 || next > 0xbf) return false;
  if (partial.size() != 1) return true;
  switch (static_cast<unsigned char>(partial[0])) {
    case 0xe0:
      return next >= 0xa0;
    case 0xed:
      return next <= 0x9f;
    case 0xf0:
      return next >= 0x90;
    case 0xf4:
      return next <= 0x8f;
    default:
      return true;
  }
}

Key single_byte_key(unsigned char c) {
  switch (c) {
    case '\r':
    case '\n':
      return key(KeyCode::Enter);
    case 0x7f:
    case 0x08:
      return key(KeyCode::Backspace);
    case '\t':
      return key(KeyCode::Tab);
    case 0x03:
      return key(KeyCode::CtrlC);
    default:
      break;
  }
  if (c >= 0x20 && c < 0x7f) return key(KeyCode::Char, std::string(1, static_cast<char>(c)));
  return key(KeyCode::Unknown);
}

}  // namespace

Size terminal_size(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return Size{};
  return Size{ws.ws_col, ws.ws_row};
}

void KeyDecoder::feed(char byte, std::vector<Key>& out) {
  const auto c = static_cast<unsigned char>(byte);
  if (buffer_.empty()) {
    if (byte == kEsc || utf8_continuations(c) > 0) {
      buffer_.push_back(byte);
    } else {
      out.push_back(single_byte_key(c));
    }
    return;
  }

  if (buffer_[0] == kEsc) {
    if (buffer_.size() == 1) {
      if (byte == '[' || byte == 'O') {
        buffer_.push_back(byte);
        return;
      }
      // ESC and a printable character is that character with Alt held; the key counts, not the
      // modifier.
      buffer_.clear();
      if (c >= 0x20 && c < 0x7f) {
        out.push_back(key(KeyCode::Char, std::string(1, byte)));
        return;
      }
      // ESC followed by anything else: the Esc key, then that byte on its own.
      out.push_back(key(KeyCode::Esc));
      feed(byte, out);
      return;
    }
    if (buffer_[1] == 'O') {
      buffer_.clear();
      out.push_back(decode_ss3(byte));
      return;
    }
    // CSI
    if (is_csi_final(c)) {
      buffer_.push_back(byte);
      out.push_back(decode_csi(buffer_));
      buffer_.clear();
      return;
    }
    if (is_csi_body(c) && buffer_.size() < kMaxSequence) {
      buffer_.push_back(byte);
      return;
    }
    // A broken sequence: drop it and read the byte afresh.
    buffer_.clear();
    out.push_back(key(KeyCode::Unknown));
    feed(byte, out);
    return;
  }

  // A UTF-8 character in progress.
  if (!utf8_accepts(buffer_, c)) {
    buffer_.clear();
    out.push_back(key(KeyCode::Unknown));
    feed(byte, out);
    return;
  }
  buffer_.push_back(byte);
  if (buffer_.size() == static_cast<std::size_t>(utf8_continuations(static_cast<unsigned char>(buffer_[0]))) + 1) {
    // U+0080..U+009F are C1 controls, not characters.
    bool c1 = static_cast<unsigned char>(buffer_[0]) == 0xc2 && static_cast<unsigned char>(buffer_[1]) <= 0x9f;
    out.push_back(c1 ? key(KeyCode::Unknown) : key(KeyCode::Char, std::move(buffer_)));
    buffer_.clear();
  }
}

void KeyDecoder::timeout(std::vector<Key>& out) {
  if (buffer_.empty()) return;
  out.push_back(buffer_ == std::string_view("\x1b") ? key(KeyCode::Esc) : key(KeyCode::Unknown));
  buffer_.clear();
}

struct TerminalSession::Impl {
  int tty = -1;
  int resize_read = -1;
  int resize_write = -1;
  std::array<struct sigaction, kHandledSignals.size()> previous_terminating{};
  struct sigaction previous_resize {};
  KeyDecoder decoder;
  std::deque<Key> keys;
  // When the decoder last took a byte (a lone ESC waits kEscapeTimeoutMs from then).
  std::chrono::steady_clock::time_point last_byte{};

  void decode(const char* bytes, std::size_t n) {
    std::vector<Key> decoded;
    for (std::size_t i = 0; i < n; ++i) decoder.feed(bytes[i], decoded);
    keys.insert(keys.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
    last_byte = std::chrono::steady_clock::now();
  }

  ~Impl() {
    if (resize_read >= 0) ::close(resize_read);
    if (resize_write >= 0) ::close(resize_write);
    if (tty >= 0) ::close(tty);
  }
};

std::expected<std::unique_ptr<TerminalSession>, Error> TerminalSession::open() {
  auto impl = std::make_unique<Impl>();
  impl->tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (impl->tty < 0) return std::unexpected(errno_error("no console"));
  if (::isatty(impl->tty) != 1) return std::unexpected(Error{"no console: /dev/tty is not a terminal"});
  termios current{};
  if (::tcgetattr(impl->tty, &current) != 0) return std::unexpected(errno_error("no console"));

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(errno_error("cannot watch resizes"));
  impl->resize_read = fds[0];
  impl->resize_write = fds[1];

  // Publish the state before any handler can look at it.
  g_state.saved = current;
  g_state.raw = 0;
  g_state.cursor_hidden = 0;
  g_state.alternate = 0;
  g_state.tty = impl->tty;
  g_state.resize_pipe = impl->resize_write;

  struct sigaction terminating {};
  terminating.sa_handler = on_terminating_signal;
  sigemptyset(&terminating.sa_mask);
  for (int signal : kHandledSignals) sigaddset(&terminating.sa_mask, signal);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    ::sigaction(kHandledSignals[i], nullptr, &impl->previous_terminating[i]);
    // A signal the process was told to ignore (nohup) stays ignored.
    if (impl->previous_terminating[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kHandledSignals[i], &terminating, nullptr);
  }
  struct sigaction resize {};
  resize.sa_handler = on_resize_signal;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &resize, &impl->previous_resize);

  return std::unique_ptr<TerminalSession>(new TerminalSession(std::move(impl)));
}

TerminalSession::TerminalSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TerminalSession::~TerminalSession() {
  std::fflush(stdout);
  restore_terminal_now();
  ::sigaction(SIGWINCH, &impl_->previous_resize, nullptr);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    ::sigaction(kHandledSignals[i], &impl_->previous_terminating[i], nullptr);
  }
  g_state.resize_pipe = -1;
  g_state.tty = -1;
}

std::expected<void, Error> TerminalSession::enable_raw_mode() {
  if (g_state.raw) return {};
  termios raw = g_state.saved;
  // Keys one by one, no echo, and Ctrl-C, Ctrl-Z, Ctrl-S arrive as keys. Output processing stays on,
  // so a line break still returns the carriage.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(impl_->tty, TCSANOW, &raw) != 0) return std::unexpected(errno_error("cannot enable raw mode"));
  g_state.raw = 1;
  return {};
}

std::expected<void, Error> TerminalSession::enter_alternate_screen() {
  if (g_state.alternate) return {};
  g_state.alternate = 1;
  return write(kEnterAlternate);
}

std::expected<void, Error> TerminalSession::hide_cursor() {
  if (g_state.cursor_hidden) return {};
  g_state.cursor_hidden = 1;
  return write(kHideCursor);
}

Size TerminalSession::size() const { return terminal_size(impl_->tty); }

std::expected<Event, Error> TerminalSession::read_event() {
  while (impl_->keys.empty()) {
    std::array<pollfd, 2> fds{{{impl_->tty, POLLIN, 0}, {impl_->resize_read, POLLIN, 0}}};
    int wait = impl_->decoder.pending() ? kEscapeTimeoutMs : -1;
    int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error("cannot read the console"));
    }
    if (ready == 0) {
      std::vector<Key> decoded;
      impl_->decoder.timeout(decoded);
      impl_->keys.insert(impl_->keys.end(), decoded.begin(), decoded.end());
    } else if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(impl_->resize_read, drain, sizeof drain) > 0) {
      }
      return ResizeEvent{size()};
    } else if (fds[0].revents & POLLNVAL) {
      return std::unexpected(Error{"cannot read the console: not open"});
    } else if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[256];
      ssize_t n = ::read(impl_->tty, bytes, sizeof bytes);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return std::unexpected(errno_error("cannot read the console"));
      }
      if (n == 0) return std::unexpected(Error{"cannot read the console: end of input"});
      impl_->decode(bytes, static_cast<std::size_t>(n));
    }
  }
  Key next = std::move(impl_->keys.front());
  impl_->keys.pop_front();
  return next;
}

bool TerminalSession::typed_ahead(const std::function<bool(const Key&)>& wanted) {
  for (;;) {
    pollfd fd{impl_->tty, POLLIN, 0};
    int ready = ::poll(&fd, 1, 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (ready == 0) break;
    if (fd.revents & POLLNVAL) return true;
    char bytes[256];
    ssize_t n = ::read(impl_->tty, bytes, sizeof bytes);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return true;
    }
    if (n == 0) return true;
    impl_->decode(bytes, static_cast<std::size_t>(n));
  }
  if (impl_->decoder.pending() &&
      std::chrono::steady_clock::now() - impl_->last_byte >= std::chrono::milliseconds(kEscapeTimeoutMs)) {
    std::vector<Key> decoded;
    impl_->decoder.timeout(decoded);
    impl_->keys.insert(impl_->keys.end(), decoded.begin(), decoded.end());
  }
  return std::any_of(impl_->keys.begin(), impl_->keys.end(), wanted);
}

std::expected<void, Error> TerminalSession::write(std::string_view bytes) {
  // Whatever the program printed through stdio comes first.
  std::fflush(stdout);
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error("cannot write to the terminal"));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace pressby::tui
