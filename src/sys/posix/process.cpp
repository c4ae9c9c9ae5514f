#include "sys/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "sys/posix/descriptor.hpp"
#include "sys/posix/retry.hpp"

namespace pressby::sys {
namespace {

std::optional<std::string> find_in_path(std::string_view program, const std::optional<std::string>& search_path) {
  std::string_view rest = search_path ? std::string_view(*search_path) : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest = rest.substr(colon + 1);
  }
}

}  // namespace

// The child forks the program and exits at once, so the program is adopted by init and no zombie is
// left. Whether exec succeeded comes back through a close-on-exec pipe.
bool start_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  posix::FileDescriptor exec_report(pipe_fds[0]);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[1]);
    return false;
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
      int error = errno;
      ssize_t ignored = ::write(pipe_fds[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  posix::retry_on_interrupt([&] { return ::waitpid(child, &status, 0); });
  int exec_error = 0;
  ssize_t got = posix::retry_on_interrupt([&] { return ::read(exec_report.get(), &exec_error, sizeof exec_error); });
  return got <= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
  return start_detached({opener, std::string(link)});
}

}  // namespace pressby::sys
