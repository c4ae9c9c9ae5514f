#include "sys/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/escapes.hpp"
#include "sys/posix/descriptor.hpp"
#include "sys/posix/retry.hpp"

namespace pressby::sys {
namespace {

// A file this user may run (a folder is not one, whatever its modes say).
bool is_runnable(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> find_in_path(std::string_view program, const std::optional<std::string>& search_path) {
  std::string_view rest = search_path ? std::string_view(*search_path) : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + std::string(program);
    if (is_runnable(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest = rest.substr(colon + 1);
  }
}

std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  return args;
}

// Sends the child's errno from a failed exec through `fd` and ends the child.
[[noreturn]] void report_exec_failure(int fd) {
  int error = errno;
  ssize_t ignored = ::write(fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// The errno a child sent through the close-on-exec pipe, 0 when exec succeeded (the pipe closed empty).
int exec_error_from(int fd) {
  int error = 0;
  ssize_t got = posix::retry_on_interrupt([&] { return ::read(fd, &error, sizeof error); });
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// The keyboard's signals go to the whole foreground process group: while a program runs in the
// foreground they are ignored here, as system() does, so Ctrl-C ends that program and not this one.
class KeyboardSignalsIgnored {
 public:
  KeyboardSignalsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &interrupt_);
    ::sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~KeyboardSignalsIgnored() { restore(); }
  KeyboardSignalsIgnored(const KeyboardSignalsIgnored&) = delete;
  KeyboardSignalsIgnored& operator=(const KeyboardSignalsIgnored&) = delete;
  // Puts the actions back (also in the child, before exec, where an ignored signal would stay ignored).
  void restore() const noexcept {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGQUIT, &quit_, nullptr);
  }

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

}  // namespace

char environment_list_separator() { return ':'; }

std::optional<std::string> find_program(std::string_view name, const std::optional<std::string>& search_path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return is_runnable(path) ? std::optional(path) : std::nullopt;
  }
  return find_in_path(name, search_path);
}

// The child forks the program and exits at once, so the program is adopted by init and no zombie is
// left. Whether exec succeeded comes back through a close-on-exec pipe.
std::expected<void, std::string> start_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return std::unexpected(std::string("no program"));
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  posix::FileDescriptor exec_report(pipe_fds[0]);
  std::vector<char*> args = c_arguments(argv);

  pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(pipe_fds[1]);
    return std::unexpected(std::string(std::strerror(error)));
  }
  if (child == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      int null_fd = ::open("/dev/null", O_RDWR);
      if (null_fd >= 0) {
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
      }
      ::execvp(args[0], args.data());
      report_exec_failure(pipe_fds[1]);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  posix::retry_on_interrupt([&] { return ::waitpid(child, &status, 0); });
  if (const int exec_error = exec_error_from(exec_report.get()); exec_error != 0) {
    return std::unexpected(std::string(std::strerror(exec_error)));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(std::string("cannot start a process"));
  return {};
}

// The program gets the controlling terminal (not whatever standard output is: it draws on the
// terminal even when the output goes to a file) and stays in this process group, which is the
// terminal's foreground group.
std::expected<int, std::string> run_in_foreground(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return std::unexpected(std::string("no program"));
  posix::FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (terminal.get() < 0) return std::unexpected(std::string("no terminal"));
  termios saved{};
  const bool have_settings = ::tcgetattr(terminal.get(), &saved) == 0;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  posix::FileDescriptor exec_report(pipe_fds[0]);
  std::vector<char*> args = c_arguments(argv);
  // What this program buffered comes before what the other one draws.
  std::fflush(nullptr);

  std::optional<KeyboardSignalsIgnored> keyboard_signals(std::in_place);
  pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(pipe_fds[1]);
    return std::unexpected(std::string(std::strerror(error)));
  }
  if (child == 0) {
    keyboard_signals->restore();
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(terminal.get(), fd);
    ::execvp(args[0], args.data());
    report_exec_failure(pipe_fds[1]);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  posix::retry_on_interrupt([&] { return ::waitpid(child, &status, 0); });
  keyboard_signals.reset();
  if (have_settings) ::tcsetattr(terminal.get(), TCSADRAIN, &saved);
  // The screen too: a program ended by a signal (a crash, the out-of-memory killer, kill -9) had no
  // chance to leave its second screen, and any program may leave the cursor hidden or mouse
  // reporting, bracketed paste or application keys on.
  if (WIFSIGNALED(status)) posix::write_fully(terminal.get(), base::kLeaveSecondScreen);
  posix::write_fully(terminal.get(), base::kForeignModesOff);
  if (const int exec_error = exec_error_from(exec_report.get()); exec_error != 0) {
    return std::unexpected(std::string(std::strerror(exec_error)));
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::optional<std::string> find_link_opener(const std::optional<std::string>& search_path) {
#ifdef __APPLE__
  constexpr std::string_view kOpener = "open";
#else
  constexpr std::string_view kOpener = "xdg-open";
#endif
  return find_in_path(kOpener, search_path);
}

bool start_link_opener(const std::string& opener, std::string_view link) {
  return start_detached({opener, std::string(link)}).has_value();
}

}  // namespace pressby::sys
