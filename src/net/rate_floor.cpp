#include "net/rate_floor.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace pressby {

RateFloor::RateFloor(std::chrono::seconds window)
    : window_(std::max(window, std::chrono::seconds(1))), spacing_(window_ / 60) {}

void RateFloor::start(Clock::time_point now) {
  started_ = true;
  started_at_ = now;
  last_counter_ = 0;
  moved_ = 0;
  samples_.clear();
  samples_.push_back({now, 0});
}

bool RateFloor::too_slow(Clock::time_point now, std::uint64_t moved) {
  if (!started_) return false;
  // A counter that went back started over with the next request: what it shows now is all new.
  moved_ += moved >= last_counter_ ? moved - last_counter_ : moved;
  last_counter_ = moved;
  if (now - samples_.back().at >= spacing_) samples_.push_back({now, moved_});
  if (now - started_at_ < window_) return false;
  // The average since the newest sample at least a window old: over the window, or a little more when
  // no sample fell exactly at its start (by less than the time between two calls), never less.
  const auto window_start = now - window_;
  while (samples_.size() > 1 && samples_[1].at <= window_start) samples_.pop_front();
  const double bytes = static_cast<double>(moved_ - samples_.front().moved);
  const double seconds = std::chrono::duration<double>(now - samples_.front().at).count();
  return bytes < static_cast<double>(kRateFloorBytesPerSecond) * seconds;
}

std::string too_slow_description(std::chrono::seconds window) {
  return fmt::format("Operation too slow. Less than 1 bytes/sec transferred the last {} seconds",
                     std::max<std::int64_t>(window.count(), 1));
}

}  // namespace pressby
