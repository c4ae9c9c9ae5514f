#pragma once
// The slowest an exchange may move: a peer that trickles a page a few bytes at a time would otherwise
// hold the program for days (10 MiB at 2 bytes a second is two months).

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace pressby {

// Fewer bytes than this a second, on average over a whole window, ends an exchange.
inline constexpr std::uint64_t kRateFloorBytesPerSecond = 1000;

// Watches one exchange from the moment its connection is made (connecting has its own limit): once a
// whole `window` has passed, it is too slow when over the last window it moved fewer than
// kRateFloorBytesPerSecond bytes a second on average, sent and received together (response headers do
// not count). The exchange is only seen when it is asked about, so "the last window" reaches back to the
// newest look at least a window old: a little longer than the window, never shorter. Silence is the
// slowest case, so this is also the stall limit. Time is given to it, so it is tested without waiting.
class RateFloor {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateFloor(std::chrono::seconds window);

  // The connection is made: the first window opens now. A new request on the same exchange (a
  // redirect that is followed) opens a fresh one.
  void start(Clock::time_point now);

  // `moved`: the bytes moved so far, as a counter that only grows, or goes back to zero for the next
  // request of the exchange. True once the exchange is too slow; false before start().
  bool too_slow(Clock::time_point now, std::uint64_t moved);

 private:
  struct Sample {
    Clock::time_point at;
    std::uint64_t moved;  // bytes moved since start(), summed over the counter's restarts
  };

  std::chrono::seconds window_;
  Clock::duration spacing_;  // samples closer than this are not kept, so memory stays bounded
  bool started_ = false;
  Clock::time_point started_at_{};
  std::uint64_t last_counter_ = 0;
  std::uint64_t moved_ = 0;
  std::deque<Sample> samples_;
};

// How a too-slow exchange is described, the same for every window: "Operation too slow. Less than 1
// bytes/sec transferred the last 60 seconds", the words users have always seen for a stalled download.
std::string too_slow_description(std::chrono::seconds window);

}  // namespace pressby
