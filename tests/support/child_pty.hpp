#pragma once
// A forked child whose controlling terminal is a fresh pseudo-terminal, for tests of code that
// opens the console itself.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace pressby::tui {

// A child process whose controlling terminal is a fresh pseudo-terminal.
class ChildOnPty {
 public:
  explicit ChildOnPty(const std::function<void()>& body, unsigned short cols = 80, unsigned short rows = 24) {
    winsize size{};
    size.ws_col = cols;
    size.ws_row = rows;
    char name[256] = {};
    pid_ = ::forkpty(&master_, name, nullptr, &size);
    if (pid_ == 0) {
      body();
      _exit(0);
    }
    slave_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~ChildOnPty() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool wait_for(std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 20) > 0) {
        char buffer[4096];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return true;
  }
  void send(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void resize(unsigned short cols, unsigned short rows) {
    winsize size{};
    size.ws_col = cols;
    size.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  termios settings() const {
    termios t{};
    int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    ::tcgetattr(fd, &t);
    ::close(fd);
    return t;
  }
  int wait_raw() {
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    reaped_ = true;
    // Collect what is left until the line reports its end.
    for (;;) {
      char buffer[4096];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return raw;
  }
  void kill_with(int signal) { ::kill(pid_, signal); }
  // Closes the terminal as a closed window does: the child's reads fail from now on.
  void hang_up() {
    ::close(master_);
    master_ = -1;
  }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string slave_;
  std::string output_;
};

// In a ChildOnPty: runs `body` the way nohup runs a program, with hang-ups ignored and standard
// output in the file at `path`. The file may not grow past 16 MiB and the child may not spend more
// than 20 s of CPU (nor live a minute), so code that spins on a console that is gone ends instead of filling the disk.
inline void run_as_under_nohup(const std::string& path, const std::function<void()>& body) {
  ::signal(SIGHUP, SIG_IGN);
  rlimit size{16u << 20, 16u << 20};
  ::setrlimit(RLIMIT_FSIZE, &size);
  rlimit cpu{20, 20};
  ::setrlimit(RLIMIT_CPU, &cpu);
  ::alarm(60);  // nor wait for ever
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
  body();
}

// Waits (10 s at most) until the file at `path` holds `text`.
inline bool wait_for_file(const std::string& path, std::string_view text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (content.str().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace pressby::tui
