/*
 * Spaces out requests to one site by remembering when the last one ended. A caller runs
 * wait_turn(), makes the request, then calls request_ended(); without that last call no pause is
 * recorded.
 */
#include "net/pacer.hpp"

#include <thread>

#include "base/ascii.hpp"

namespace pressby {

Pacer::Pacer(Clock::duration gap)
    : Pacer(
          gap, [] { return Clock::now(); }, [](Clock::duration wait) { std::this_thread::sleep_for(wait); }) {}

Pacer::Pacer(Clock::duration gap, Now now, Sleep sleep) : gap_(gap), now_(std::move(now)), sleep_(std::move(sleep)) {}

void Pacer::wait_turn(std::string_view url) {
  auto last = last_.find(site_of(url));
  if (last == last_.end()) return;
  const Clock::time_point ready = last->second + gap_;
  const Clock::time_point now = now_();
  // With a gap of 1000 ms and a request that ended 300 ms ago, this sleeps 700 ms.
  if (now < ready) sleep_(ready - now);
}

void Pacer::request_ended(std::string_view url) { last_[site_of(url)] = now_(); }

std::string site_of(std::string_view url) {
  std::size_t start = url.find("://");
  // Without a separator the text is its own key, case kept.
  if (start == std::string_view::npos) return std::string(url);
  start += 3;
  const std::size_t end = url.find_first_of("/?#", start);
  return base::ascii_lowered(url.substr(0, end));
}

}  // namespace pressby
