#pragma once
// Ctrl-C as a request to the program rather than its end, while a long wait runs that knows how to
// stop itself (a summary from a slow local model): the wait ends at once and the program says so.

namespace pressby::sys {

// While it lives, Ctrl-C (SIGINT; on Windows the console's Ctrl-C and Ctrl-Break) only marks the
// watch; the previous handling comes back when it goes. One watch at a time, and never while a
// console session (a prompt, the reader) is open, since that has its own.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // True once Ctrl-C came while the watch lived.
  bool interrupted() const;
};

}  // namespace pressby::sys
