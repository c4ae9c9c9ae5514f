#include "sys/interrupt.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "sys/posix/retry.hpp"

namespace pressby::sys {
namespace {

using posix::retry_on_interrupt;

constexpr char kInterrupt = 'i';
constexpr char kQuit = 'q';

// The handler's way out: one byte into a pipe, the one thing it may do. The pipe lives as long as the
// process, so a handler still running on another thread while a watch ends never writes into a
// descriptor that has been closed and reused.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous {};

extern "C" void on_interrupt(int) {
  const int saved = errno;
  [[maybe_unused]] const auto written = ::write(g_pipe[1], &kInterrupt, 1);
  errno = saved;
}

bool open_pipe() {
  if (g_pipe[0] != -1) return true;
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) return false;
  // A burst of Ctrl-C never blocks the handler: a full pipe already says enough.
  ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  return true;
}

void drain() {
  const int flags = ::fcntl(g_pipe[0], F_GETFL);
  ::fcntl(g_pipe[0], F_SETFL, flags | O_NONBLOCK);
  char byte = 0;
  while (retry_on_interrupt([&] { return ::read(g_pipe[0], &byte, 1); }) == 1) {
  }
  ::fcntl(g_pipe[0], F_SETFL, flags);
}

}  // namespace

InterruptWatch::InterruptWatch() {
  if (!open_pipe()) return;  // no pipe: Ctrl-C keeps its usual meaning
  drain();                   // what an earlier watch left unread
  waiter_ = std::thread([source = source_]() mutable {
    char byte = 0;
    while (retry_on_interrupt([&] { return ::read(g_pipe[0], &byte, 1); }) == 1) {
      if (byte == kQuit) return;
      source.request_stop();
    }
  });
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in poll() on the thread that takes the signal ends early, so the transfer
  // looks at the token at once.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, &g_previous);
}

InterruptWatch::~InterruptWatch() {
  if (!waiter_.joinable()) return;
  ::sigaction(SIGINT, &g_previous, nullptr);
  // The pipe is a queue: an interrupt that came before is read before the quit.
  while (retry_on_interrupt([] { return ::write(g_pipe[1], &kQuit, 1); }) != 1 && errno == EAGAIN) {
    drain();
  }
  waiter_.join();
}

}  // namespace pressby::sys
