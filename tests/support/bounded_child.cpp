#include "support/bounded_child.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/failure.hpp"

namespace pressby::testing {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

std::string run_bounded(const std::function<void()>& step, std::size_t address_space_bytes, unsigned seconds) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (!kSanitized) {
      rlimit limit{.rlim_cur = address_space_bytes, .rlim_max = address_space_bytes};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::alarm(seconds);
    std::string result = "ok";
    try {
      step();
    } catch (const FatalError& error) {
      result = "fatal: " + error.message();
    }
    (void)!::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return result;
}

}  // namespace pressby::testing
