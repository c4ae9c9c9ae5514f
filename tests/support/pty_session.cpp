/*
 * Drives a child on a pseudo-terminal and lets a test type, wait and look. No thread reads in the
 * background: output_ grows, and the child's end is noticed, only when pump runs, from the wait
 * functions or from send when the terminal is full. The waits on output go through
 * wait_until_output, which pumps until a condition holds, while screen() and drawn() are worked
 * out afresh from all of output_. Once pump has reaped the child, exited_ keeps pid_ from being
 * waited for again.
 */
#include "support/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "support/eintr.hpp"
#include "support/spawn.hpp"

namespace pressby::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Opens a pseudo-terminal of the given size and starts a child on it with `start`, which is handed the
// child's setup that makes the terminal its controlling terminal and its standard streams. In the parent,
// `master` (non-blocking) and `slave_name` are set.
pid_t start_on_pty(unsigned short cols, unsigned short rows, int& master, std::string& slave_name,
                   const std::function<pid_t(const ChildSetup&)>& start) {
  winsize size{};
  size.ws_col = cols;
  size.ws_row = rows;
  char name[256] = {};
  int slave = -1;
  if (::openpty(&master, &slave, name, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  const int master_fd = master;
  const pid_t pid = start([master_fd, slave] {
    ::close(master_fd);
    if (::login_tty(slave) != 0) ::_exit(1);
  });
  ::close(slave);
  if (pid < 0) {
    ::close(master);
    // The callers are constructors, and after a throw there ~PtySession does not run, so the
    // master has to be closed here.
    master = -1;
    throw std::runtime_error("fork failed");
  }
  slave_name = name;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return pid;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const EnvOverrides& env, unsigned short cols,
                       unsigned short rows)
    : cols_(cols), rows_(rows) {
  pid_ = start_on_pty(cols, rows, master_, slave_name_,
                      [&](const ChildSetup& on_terminal) { return spawn_program(argv, env, on_terminal); });
}

PtySession::PtySession(const std::function<void()>& body, unsigned short cols, unsigned short rows)
    : cols_(cols), rows_(rows) {
  const auto run = [&] {
    body();
    std::fflush(stdout);
    return 0;
  };
  pid_ = start_on_pty(cols, rows, master_, slave_name_,
                      [&](const ChildSetup& on_terminal) { return spawn_function(run, on_terminal); });
}

PtySession::~PtySession() {
  // A reaped pid may belong to another process by now, so only a child not yet waited for is
  // killed. SIGKILL cannot be caught, so the wait that follows comes to an end.
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    retry_on_eintr([&] { return ::waitpid(pid_, nullptr, 0); });
  }
  if (master_ >= 0) ::close(master_);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = retry_on_eintr([&] { return ::write(master_, bytes.data(), bytes.size()); });
    if (n < 0 && errno == EAGAIN) {
      pump(std::chrono::milliseconds(10));  // the child reads slower than we type: let it draw
      continue;
    }
    if (n <= 0) {
      ADD_FAILURE() << "cannot type into the terminal: " << bytes.size() << " bytes left";
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::pump(std::chrono::milliseconds wait) {
  pollfd fd{master_, POLLIN, 0};  // once hung up, master_ is -1 and poll only waits
  if (retry_on_eintr([&] { return ::poll(&fd, 1, static_cast<int>(wait.count())); }) > 0) {
    char buffer[65536];
    for (;;) {
      // The master is non-blocking, so this drains what has arrived and stops at EAGAIN instead of
      // hanging.
      ssize_t n = retry_on_eintr([&] { return ::read(master_, buffer, sizeof buffer); });
      if (n <= 0) break;  // nothing more for now, or the child's side is closed (EIO)
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (!exited_) {
    int raw = 0;
    // Reaping comes after reading, so the child may write and end between the two; the wait
    // functions pump once more after exited_ for that rest. With WNOHANG the result is 0 while the
    // child runs.
    if (retry_on_eintr([&] { return ::waitpid(pid_, &raw, WNOHANG); }) == pid_) {
      exited_ = true;
      // SIGTERM (15) gives signal_ 15 and status_ 143; exit status 2 gives 0 and 2.
      signal_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
      status_ = WIFSIGNALED(raw) ? 128 + signal_ : WEXITSTATUS(raw);
    }
  }
}

bool PtySession::wait_until_output(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The condition is tested before the clock, so a state already reached counts even with a
  // timeout of 0.
  while (!done()) {
    if (exited_) {
      pump(std::chrono::milliseconds(0));  // what the child wrote last
      return done();
    }
    if (Clock::now() >= deadline) return false;
    pump(std::chrono::milliseconds(20));
  }
  return true;
}

bool PtySession::wait_for(std::string_view text, std::chrono::milliseconds timeout) {
  // Searches from the start of the session: text printed in an earlier step matches at once.
  return wait_until_output([&] { return output_.find(text) != std::string::npos; }, timeout);
}

bool PtySession::wait_for_screen(std::string_view text, std::chrono::milliseconds timeout) {
  // Finds words that colour changes cut apart: "Sa", ESC[0m, "ve" holds "Save" here but not in
  // wait_for.
  return wait_until([&](const std::string& shown) { return shown.find(text) != std::string::npos; }, timeout);
}

bool PtySession::wait_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
  return wait_until_output([&] { return done(screen()); }, timeout);
}

bool PtySession::wait_until_drawn(const std::function<bool(const ScreenModel&)>& done,
                                  std::chrono::milliseconds timeout) {
  return wait_until_output([&] { return done(drawn()); }, timeout);
}

int PtySession::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exited_) {
    if (Clock::now() >= deadline) return -1;
    pump(std::chrono::milliseconds(20));
  }
  pump(std::chrono::milliseconds(0));
  return status_;
}

void PtySession::resize(unsigned short cols, unsigned short rows) {
  winsize size{};
  size.ws_col = cols;
  size.ws_row = rows;
  ::ioctl(master_, TIOCSWINSZ, &size);
  // drawn() replays the whole output at this size, including what was printed for the former one.
  cols_ = cols;
  rows_ = rows;
}

void PtySession::kill_with(int signal) { ::kill(pid_, signal); }

void PtySession::hang_up() {
  ::close(master_);
  master_ = -1;
}

std::string PtySession::screen() const { return strip_ansi(output_); }

ScreenModel PtySession::drawn() const {
  ScreenModel model(cols_, rows_);
  model.feed(output_);
  return model;
}

termios PtySession::settings() const {
  termios t{};
  // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
  int fd = retry_on_eintr([&] { return ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY); });
  if (fd < 0) return t;
  ::tcgetattr(fd, &t);
  ::close(fd);
  return t;
}

std::string PtySession::stty() const {
  int fd = retry_on_eintr([&] { return ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY); });
  // settings() gives all zeros when the terminal cannot be opened; trying it first lets the text
  // say so instead.
  if (fd < 0) return "unavailable";
  ::close(fd);
  const termios t = settings();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%x:%x:%x:%x", t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag);
  std::string out = buffer;
  for (unsigned char c : t.c_cc) {
    std::snprintf(buffer, sizeof buffer, ":%x", c);
    out += buffer;
  }
  return out;
}

std::string strip_ansi(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 1 >= text.size()) break;
    char kind = text[i + 1];
    if (kind == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7e)) ++j;
      // Stops on the final byte, which the loop's ++i then passes: in ESC[31mred, i goes from 0 to
      // 4 (the m) and on to 5 (the r). An unfinished sequence runs to the end and is dropped.
      i = j;
    } else if (kind == ']') {
      std::size_t j = i + 2;
      while (j < text.size() && text[j] != '\x07' && !(text[j] == '\x1b' && j + 1 < text.size() && text[j + 1] == '\\'))
        ++j;
      // An OSC ends with BEL, one byte, or with ESC and a backslash, two; i lands on the last of
      // them.
      i = (j < text.size() && text[j] == '\x1b') ? j + 1 : j;
    } else {
      i += 1;
    }
  }
  return out;
}

void run_as_under_nohup(const std::string& path, const std::function<void()>& body) {
  ::signal(SIGHUP, SIG_IGN);
  // Growing past the limit raises SIGXFSZ, which by default ends the process. The limits, the
  // alarm and the redirection stay in force after `body` returns.
  rlimit size{16u << 20, 16u << 20};
  ::setrlimit(RLIMIT_FSIZE, &size);
  rlimit cpu{20, 20};
  ::setrlimit(RLIMIT_CPU, &cpu);
  ::alarm(60);  // nor wait for ever
  int fd = retry_on_eintr([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); });
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
  body();
}

}  // namespace pressby::testing
