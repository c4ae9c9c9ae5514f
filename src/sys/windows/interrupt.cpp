#include "sys/interrupt.hpp"

#include <windows.h>

#include <atomic>

#include "sys/windows/pending_exchange.hpp"

namespace pressby::sys {
namespace {

std::atomic<bool> g_interrupted{false};

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI on_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  g_interrupted.store(true);
  // WinHTTP's wait for an answer blocks: it ends only when its request is closed.
  windows::cancel_pending_exchange();
  return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  g_interrupted.store(false);
  SetConsoleCtrlHandler(on_control, TRUE);
}

InterruptWatch::~InterruptWatch() { SetConsoleCtrlHandler(on_control, FALSE); }

bool InterruptWatch::interrupted() const { return g_interrupted.load(); }

}  // namespace pressby::sys
