#pragma once
// Ctrl-C as a request to the program rather than its end, while a long wait runs that knows how to
// stop itself (a summary): the wait ends at once and the program says so.

#include <stop_token>
#include <thread>

namespace pressby::sys {

// While it lives, Ctrl-C (SIGINT; on Windows the console's Ctrl-C and Ctrl-Break) only requests a stop
// on the watch's token; the previous handling comes back when it goes. Made before anything of the wait
// is shown, so a Ctrl-C at any moment of the wait ends it the same way. One watch at a time, and never
// while a console session (a prompt, the reader) is open, since that has its own.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Triggered by a Ctrl-C while the watch lives (from another thread: stop callbacks run there).
  std::stop_token token() const { return source_.get_token(); }
  bool interrupted() const { return source_.stop_requested(); }

 private:
  std::stop_source source_;
  // Where the platform needs one: the thread that turns the signal into the stop request, since a
  // signal handler may not run stop callbacks.
  std::thread waiter_;
};

}  // namespace pressby::sys
