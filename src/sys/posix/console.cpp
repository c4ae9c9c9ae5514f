#include "sys/console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "sys/posix/descriptor.hpp"
#include "sys/posix/retry.hpp"
#include "sys/stdio.hpp"

namespace pressby::sys {
namespace {

constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kEnterAlternate = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";

// SIGPIPE too: output piped into a program that has quit (pressby today | head) must not leave the
// console raw.
constexpr std::array kHandledSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// What the emergency restore needs, readable from a signal handler. Only one console changes the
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

// A restoring sequence goes where the drawing went; when standard output is a pipe that has closed,
// the console itself still needs it.
void write_restore(std::string_view bytes) noexcept {
  if (!posix::write_fully(STDOUT_FILENO, bytes) && g_state.tty >= 0) posix::write_fully(g_state.tty, bytes);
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

std::expected<void, std::string> draw(std::string_view bytes) {
  if (auto written = write_all(Stream::Output, bytes); !written) {
    return std::unexpected("cannot write to the terminal: " + written.error());
  }
  return {};
}

}  // namespace

std::optional<ConsoleSize> terminal_size_of(int descriptor) {
  winsize ws{};
  if (::ioctl(descriptor, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  return ConsoleSize{ws.ws_col, ws.ws_row};
}

struct Console::Impl {
  posix::FileDescriptor tty;
  posix::FileDescriptor resize_read;
  posix::FileDescriptor resize_write;
  std::array<struct sigaction, kHandledSignals.size()> previous_terminating{};
  struct sigaction previous_resize {};

  explicit Impl(int tty_fd) : tty(tty_fd) {}
};

std::expected<std::unique_ptr<Console>, std::string> Console::open() {
  auto impl = std::make_unique<Impl>(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  const int tty = impl->tty.get();
  if (tty < 0) return std::unexpected(errno_text("no console"));
  if (::isatty(tty) != 1) return std::unexpected(std::string("no console: /dev/tty is not a terminal"));
  termios current{};
  if (::tcgetattr(tty, &current) != 0) return std::unexpected(errno_text("no console"));

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(errno_text("cannot watch resizes"));
  impl->resize_read.reset(fds[0]);
  impl->resize_write.reset(fds[1]);

  // Publish the state before any handler can look at it.
  g_state.saved = current;
  g_state.raw = 0;
  g_state.cursor_hidden = 0;
  g_state.alternate = 0;
  g_state.tty = tty;
  g_state.resize_pipe = fds[1];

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

  return std::unique_ptr<Console>(new Console(std::move(impl)));
}

Console::Console(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Console::~Console() {
  std::fflush(stdout);
  restore_terminal_now();
  ::sigaction(SIGWINCH, &impl_->previous_resize, nullptr);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    ::sigaction(kHandledSignals[i], &impl_->previous_terminating[i], nullptr);
  }
  g_state.resize_pipe = -1;
  g_state.tty = -1;
}

std::expected<void, std::string> Console::enable_raw_mode() {
  if (g_state.raw) return {};
  termios raw = g_state.saved;
  // Keys one by one, no echo, and Ctrl-C, Ctrl-Z, Ctrl-S arrive as keys. Output processing stays on,
  // so a line break still returns the carriage.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(impl_->tty.get(), TCSANOW, &raw) != 0) return std::unexpected(errno_text("cannot enable raw mode"));
  g_state.raw = 1;
  return {};
}

std::expected<void, std::string> Console::enter_alternate_screen() {
  if (g_state.alternate) return {};
  g_state.alternate = 1;
  return draw(kEnterAlternate);
}

std::expected<void, std::string> Console::hide_cursor() {
  if (g_state.cursor_hidden) return {};
  g_state.cursor_hidden = 1;
  return draw(kHideCursor);
}

std::optional<ConsoleSize> Console::size() const { return terminal_size_of(impl_->tty.get()); }

ConsoleInput Console::read(std::span<char> buffer, std::optional<std::chrono::milliseconds> wait, bool watch_resize) {
  const int timeout = wait ? static_cast<int>(wait->count()) : -1;
  for (;;) {
    std::array<pollfd, 2> fds{{{impl_->tty.get(), POLLIN, 0}, {impl_->resize_read.get(), POLLIN, 0}}};
    const nfds_t watched = watch_resize ? 2 : 1;
    int ready = posix::retry_on_interrupt([&] { return ::poll(fds.data(), watched, timeout); });
    if (ready < 0) return ConsoleInput{ConsoleInput::Kind::Closed, 0, errno_text("cannot read the console")};
    if (ready == 0) return ConsoleInput{ConsoleInput::Kind::Nothing, 0, {}};
    if (watch_resize && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (::read(impl_->resize_read.get(), drain, sizeof drain) > 0) {
      }
      return ConsoleInput{ConsoleInput::Kind::Resized, 0, {}};
    }
    if (fds[0].revents & POLLNVAL) {
      return ConsoleInput{ConsoleInput::Kind::Closed, 0, "cannot read the console: not open"};
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = posix::retry_on_interrupt([&] { return ::read(impl_->tty.get(), buffer.data(), buffer.size()); });
      if (n < 0 && errno == EAGAIN) continue;
      if (n < 0) return ConsoleInput{ConsoleInput::Kind::Closed, 0, errno_text("cannot read the console")};
      if (n == 0) return ConsoleInput{ConsoleInput::Kind::Closed, 0, "cannot read the console: end of input"};
      return ConsoleInput{ConsoleInput::Kind::Bytes, static_cast<std::size_t>(n), {}};
    }
  }
}

}  // namespace pressby::sys
