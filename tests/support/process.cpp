/*
 * Runs a program with pipes on its standard streams, gathers what it prints until both output
 * pipes close or the timeout passes, and returns that with its exit status. The public functions
 * all end in run_child, which spawns, feeds standard input, polls the reading ends and reaps the
 * child. The steps of a StdoutSetup run in the child after the pipes are in place, so that a file
 * can replace the pipe on descriptor 1.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/eintr.hpp"
#include "support/spawn.hpp"
#include "test_programs.hpp"

namespace pressby::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Follows the shell's convention: exit status 3 gives 3, and death by SIGKILL (9) gives 128 + 9 =
// 137, as for a child killed at the timeout.
int decode_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// In the child, before exec: standard output and its limit as `setup` says.
void set_up_stdout(const StdoutSetup& setup) {
  if (setup.file) {
    const int fd = ::open(setup.file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit leaves out the exit handlers and stdio buffers copied from the test process; the
    // parent sees status 126.
    if (fd < 0) _exit(126);
    ::dup2(fd, 1);
    ::close(fd);
  }
  if (setup.file_size_limit) {
    // Soft and hard limit are the same. The limit counts for each regular file the child writes,
    // not only standard output; pipes are not bound by it.
    const rlim_t limit = static_cast<rlim_t>(*setup.file_size_limit);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) _exit(126);
    ::signal(SIGXFSZ, SIG_IGN);  // ignored dispositions survive exec
  }
  // As a shell starts a pipeline's programs, whatever this test process does with the signal.
  if (setup.reader_gone) ::signal(SIGPIPE, SIG_DFL);
}

RunResult run_child(const std::vector<std::string>& argv, const EnvOverrides& env, const std::string& input,
                    std::chrono::milliseconds timeout, const StdoutSetup* stdout_setup) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  if (stdout_setup != nullptr && stdout_setup->reader_gone) {
    // Closed before the child exists, so that no write of it can come before the close.
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const pid_t pid = spawn_program(argv, env, [&] {
    ::setsid();
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // The child must drop its copy of in_pipe[1] above all: holding it, it would keep its own
    // standard input open and never read an end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd >= 0) ::close(fd);
    }
    if (stdout_setup != nullptr) set_up_stdout(*stdout_setup);
  });
  if (pid < 0) throw std::runtime_error("fork");
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (!input.empty()) {
    ssize_t ignored = retry_on_eintr([&] { return ::write(in_pipe[1], input.data(), input.size()); });
    (void)ignored;
  }
  ::close(in_pipe[1]);

  RunResult result;
  auto deadline = Clock::now() + timeout;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  if (stdout_setup != nullptr && (stdout_setup->file || stdout_setup->reader_gone)) {
    // Standard output goes to the file, or to nobody: only standard error is read.
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    // poll skips a negative descriptor and sets its revents to 0.
    fds[0].fd = -1;
    --open_count;
  }
  while (open_count > 0) {
    // Worked out anew each round, so the timeout bounds all the reading and not each wait: with 60
    // s allowed and 45 s gone, poll waits 15000 ms at most.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (retry_on_eintr([&] { return ::poll(fds, 2, static_cast<int>(left)); }) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = retry_on_eintr([&] { return ::read(fds[i].fd, buffer, sizeof buffer); });
      // Zero bytes mean that no writer is left, which shows only because the parent closed its own
      // copies of the writing ends after the spawn.
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int raw = 0;
  retry_on_eintr([&] { return ::waitpid(pid, &raw, 0); });
  result.status = decode_status(raw);
  return result;
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const EnvOverrides& env, const std::string& input,
                      std::chrono::milliseconds timeout) {
  return run_child(argv, env, input, timeout, nullptr);
}

RunResult run_process(const std::vector<std::string>& argv, const StdoutSetup& stdout_setup, const EnvOverrides& env,
                      std::chrono::milliseconds timeout) {
  return run_child(argv, env, "", timeout, &stdout_setup);
}

RunResult run_pressby(const std::vector<std::string>& args, const EnvOverrides& env) {
  std::vector<std::string> argv = {PRESSBY_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, env);
}

RunResult run_pressby(const std::vector<std::string>& args, const StdoutSetup& stdout_setup, const EnvOverrides& env) {
  std::vector<std::string> argv = {PRESSBY_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, stdout_setup, env);
}

}  // namespace pressby::testing
