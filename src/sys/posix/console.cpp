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
  // Signals that the event loop answers (a resize, a stop, a continue) write one byte here to wake it.
  volatile std::sig_atomic_t wake_pipe = -1;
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

// What the bytes in the wake pipe say.
constexpr char kWakeResize = 'w';
constexpr char kWakeStop = 'z';
constexpr char kWakeContinue = 'c';

void wake(char byte) noexcept {
  int saved_errno = errno;
  if (g_state.wake_pipe >= 0) {
    [[maybe_unused]] ssize_t n = ::write(g_state.wake_pipe, &byte, 1);
  }
  errno = saved_errno;
}

extern "C" void on_resize_signal(int) { wake(kWakeResize); }

// The terminal is not given back here: the event loop does it between two frames, so the screen is
// never left half drawn, and the menus can take their frame away first.
extern "C" void on_stop_signal(int) { wake(kWakeStop); }

// Also after a stop the program did not choose (SIGSTOP): the shell may have drawn over the screen and
// changed the terminal's modes meanwhile.
extern "C" void on_continue_signal(int) { wake(kWakeContinue); }

void install(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, previous);
}

std::expected<void, std::string> draw(std::string_view bytes) {
  if (auto written = write_all(Stream::Output, bytes); !written) {
    return std::unexpected("cannot write to the terminal: " + written.error());
  }
  return {};
}

// Raw mode from the terminal's own settings: keys one by one, no echo, and Ctrl-C, Ctrl-Z, Ctrl-S
// arrive as keys. Output processing stays on, so a line break still returns the carriage.
std::expected<void, std::string> set_raw_mode(int tty) {
  termios raw = g_state.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (posix::retry_on_interrupt([&] { return ::tcsetattr(tty, TCSANOW, &raw); }) != 0) {
    return std::unexpected(errno_text("cannot enable raw mode"));
  }
  g_state.raw = 1;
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
  posix::FileDescriptor wake_read;
  posix::FileDescriptor wake_write;
  std::array<struct sigaction, kHandledSignals.size()> previous_terminating{};
  struct sigaction previous_resize {};
  struct sigaction previous_stop {};
  struct sigaction previous_continue {};
  // False when the program was started with the stop signal ignored (no job control): it never stops.
  bool may_stop = true;

  // Takes the console again after the program was continued: the terminal's own settings are read
  // afresh (the user may have changed them meanwhile), raw mode first, so that a program continued
  // in the background stops again there before it draws anything.
  void retake(bool raw, bool cursor_hidden, bool alternate);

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
  impl->wake_read.reset(fds[0]);
  impl->wake_write.reset(fds[1]);

  // Publish the state before any handler can look at it.
  g_state.saved = current;
  g_state.raw = 0;
  g_state.cursor_hidden = 0;
  g_state.alternate = 0;
  g_state.tty = tty;
  g_state.wake_pipe = fds[1];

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
  install(SIGWINCH, on_resize_signal, &impl->previous_resize);
  ::sigaction(SIGTSTP, nullptr, &impl->previous_stop);
  impl->may_stop = impl->previous_stop.sa_handler != SIG_IGN;
  if (impl->may_stop) install(SIGTSTP, on_stop_signal, nullptr);
  install(SIGCONT, on_continue_signal, &impl->previous_continue);

  return std::unique_ptr<Console>(new Console(std::move(impl)));
}

Console::Console(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Console::~Console() {
  std::fflush(stdout);
  restore_terminal_now();
  ::sigaction(SIGWINCH, &impl_->previous_resize, nullptr);
  ::sigaction(SIGTSTP, &impl_->previous_stop, nullptr);
  ::sigaction(SIGCONT, &impl_->previous_continue, nullptr);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    ::sigaction(kHandledSignals[i], &impl_->previous_terminating[i], nullptr);
  }
  g_state.wake_pipe = -1;
  g_state.tty = -1;
}

std::expected<void, std::string> Console::enable_raw_mode() {
  if (g_state.raw) return {};
  return set_raw_mode(impl_->tty.get());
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
    std::array<pollfd, 2> fds{{{impl_->tty.get(), POLLIN, 0}, {impl_->wake_read.get(), POLLIN, 0}}};
    const nfds_t watched = watch_resize ? 2 : 1;
    int ready = posix::retry_on_interrupt([&] { return ::poll(fds.data(), watched, timeout); });
    if (ready < 0) return ConsoleInput{ConsoleInput::Kind::Closed, 0, errno_text("cannot read the console")};
    if (ready == 0) return ConsoleInput{ConsoleInput::Kind::Nothing, 0, {}};
    if (watch_resize && (fds[1].revents & POLLIN)) {
      bool stop = false;
      bool continued = false;
      char drain[64];
      for (ssize_t n; (n = ::read(impl_->wake_read.get(), drain, sizeof drain)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
          stop = stop || drain[i] == kWakeStop;
          continued = continued || drain[i] == kWakeContinue;
        }
      }
      // A stop asked for wins: the program is drawn afresh once it is continued anyway.
      if (stop) return ConsoleInput{ConsoleInput::Kind::Suspend, 0, {}};
      if (continued) impl_->retake(g_state.raw != 0, g_state.cursor_hidden != 0, g_state.alternate != 0);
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

void Console::Impl::retake(bool raw, bool cursor_hidden, bool alternate) {
  if (raw) {
    termios now{};
    if (!g_state.raw && ::tcgetattr(tty.get(), &now) == 0) g_state.saved = now;
    (void)set_raw_mode(tty.get());
  }
  // The sequences are sent again even when the flags say they are in force: after a stop the
  // program did not choose, the shell may have undone them.
  if (alternate) {
    g_state.alternate = 1;
    (void)draw(kEnterAlternate);
  }
  if (cursor_hidden) {
    g_state.cursor_hidden = 1;
    (void)draw(kHideCursor);
  }
}

void Console::suspend() {
  if (!impl_->may_stop) return;
  std::fflush(stdout);
  const bool raw = g_state.raw != 0;
  const bool cursor_hidden = g_state.cursor_hidden != 0;
  const bool alternate = g_state.alternate != 0;
  restore_terminal_now();

  // Stop the way the terminal's suspend key stops any program: the default action of SIGTSTP, which
  // lets the shell know the job stopped.
  struct sigaction mine {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigset_t previous_mask;
  ::sigprocmask(SIG_UNBLOCK, &unblock, &previous_mask);
  ::raise(SIGTSTP);
  // Here again once continued.
  ::sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  ::sigaction(SIGTSTP, &mine, nullptr);

  impl_->retake(raw, cursor_hidden, alternate);
  // The continue signal's wake-up is answered by the redraw the caller makes now.
  char drain[64];
  while (::read(impl_->wake_read.get(), drain, sizeof drain) > 0) {
  }
}

}  // namespace pressby::sys
