#pragma once
// System calls that a signal handler interrupted are simply made again.

#include <cerrno>
#include <utility>

namespace pressby::sys::posix {

// Calls `call` until it does not fail with EINTR and returns its last result (errno tells why when it
// failed otherwise). For calls that report failure with -1.
template <class Call>
auto retry_on_interrupt(Call&& call) noexcept(noexcept(call())) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

}  // namespace pressby::sys::posix
