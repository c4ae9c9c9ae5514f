#include "sys/interrupt.hpp"

#include <signal.h>

#include <csignal>

namespace pressby::sys {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
struct sigaction g_previous {};

extern "C" void on_interrupt(int) { g_interrupted = 1; }

}  // namespace

InterruptWatch::InterruptWatch() {
  g_interrupted = 0;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in poll() on the thread that takes the signal ends early, so the transfer
  // looks at the watch at once.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, &g_previous);
}

InterruptWatch::~InterruptWatch() { ::sigaction(SIGINT, &g_previous, nullptr); }

bool InterruptWatch::interrupted() const { return g_interrupted != 0; }

}  // namespace pressby::sys
