#include "sys/interrupt.hpp"

#include <windows.h>

#include <mutex>

namespace pressby::sys {
namespace {

// The source of the watch that lives, for the control handler's thread.
std::mutex g_mutex;
std::stop_source* g_source = nullptr;

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI on_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // An exchange under way holds the source's token: its stop callback closes the WinHTTP request,
  // which ends a blocked wait for the server.
  std::lock_guard lock(g_mutex);
  if (g_source != nullptr) g_source->request_stop();
  return TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  {
    std::lock_guard lock(g_mutex);
    g_source = &source_;
  }
  SetConsoleCtrlHandler(on_control, TRUE);
}

InterruptWatch::~InterruptWatch() {
  SetConsoleCtrlHandler(on_control, FALSE);
  std::lock_guard lock(g_mutex);
  g_source = nullptr;
}

}  // namespace pressby::sys
