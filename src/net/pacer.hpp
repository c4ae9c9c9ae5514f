#pragma once
// Politeness towards a site: a pause of at least a given length between two requests to the same site
// (scheme, host and port), counted from the end of one to the start of the next. The clock and the sleep are handed in,
// so tests run without waiting.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace pressby {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using Sleep = std::function<void(Clock::duration)>;

  // The real clock and sleep.
  explicit Pacer(Clock::duration gap);
  Pacer(Clock::duration gap, Now now, Sleep sleep);

  // Waits, when needed, until `gap` has passed since the last request to the site of `url` ended.
  void wait_turn(std::string_view url);
  // The request to the site of `url` has ended (answered or failed): its pause starts now.
  void request_ended(std::string_view url);

 private:
  Clock::duration gap_;
  Now now_;
  Sleep sleep_;
  std::map<std::string, Clock::time_point, std::less<>> last_;
};

// "scheme://host:port" of an absolute URL, lower-cased; the whole text when it has no "://".
std::string site_of(std::string_view url);

}  // namespace pressby
