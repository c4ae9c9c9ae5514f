#include "support/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "support/eintr.hpp"

namespace pressby::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Forks onto a new pseudo-terminal of the given size; in the parent, `master` and `slave_name` are set.
pid_t fork_on_pty(unsigned short cols, unsigned short rows, int& master, std::string& slave_name) {
  winsize size{};
  size.ws_col = cols;
  size.ws_row = rows;
  char name[256] = {};
  // What the test wrote but did not flush yet must not come out of the child a second time.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::forkpty(&master, name, nullptr, &size);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid > 0) {
    slave_name = name;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  return pid;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const EnvOverrides& env, unsigned short cols,
                       unsigned short rows)
    : cols_(cols), rows_(rows) {
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = child_environment(env);
  auto c_args = c_strings(args);
  auto c_env = c_strings(envs);
  pid_ = fork_on_pty(cols, rows, master_, slave_name_);
  if (pid_ == 0) {
    ::execve(c_args[0], c_args.data(), c_env.data());
    ::_exit(127);
  }
}

PtySession::PtySession(const std::function<void()>& body, unsigned short cols, unsigned short rows)
    : cols_(cols), rows_(rows) {
  pid_ = fork_on_pty(cols, rows, master_, slave_name_);
  if (pid_ == 0) {
    body();
    std::fflush(stdout);
    ::_exit(0);
  }
}

PtySession::~PtySession() {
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
      ssize_t n = retry_on_eintr([&] { return ::read(master_, buffer, sizeof buffer); });
      if (n <= 0) break;  // nothing more for now, or the child's side is closed (EIO)
      output_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (!exited_) {
    int raw = 0;
    if (retry_on_eintr([&] { return ::waitpid(pid_, &raw, WNOHANG); }) == pid_) {
      exited_ = true;
      signal_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
      status_ = WIFSIGNALED(raw) ? 128 + signal_ : WEXITSTATUS(raw);
    }
  }
}

bool PtySession::wait_until_output(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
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
  return wait_until_output([&] { return output_.find(text) != std::string::npos; }, timeout);
}

bool PtySession::wait_for_screen(std::string_view text, std::chrono::milliseconds timeout) {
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
  int fd = retry_on_eintr([&] { return ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY); });
  if (fd < 0) return t;
  ::tcgetattr(fd, &t);
  ::close(fd);
  return t;
}

std::string PtySession::stty() const {
  int fd = retry_on_eintr([&] { return ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY); });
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
      i = j;
    } else if (kind == ']') {
      std::size_t j = i + 2;
      while (j < text.size() && text[j] != '\x07' && !(text[j] == '\x1b' && j + 1 < text.size() && text[j + 1] == '\\'))
        ++j;
      i = (j < text.size() && text[j] == '\x1b') ? j + 1 : j;
    } else {
      i += 1;
    }
  }
  return out;
}

void run_as_under_nohup(const std::string& path, const std::function<void()>& body) {
  ::signal(SIGHUP, SIG_IGN);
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
