#pragma once
// A system call that a signal interrupted before it did anything is simply made again.

#include <cerrno>

namespace pressby::testing {

// Calls `call` until it returns something other than -1 with errno EINTR, and returns that.
template <typename Call>
auto retry_on_eintr(Call&& call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace pressby::testing
