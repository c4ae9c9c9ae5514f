// Many downloads at once, politely: never more in flight than allowed, never two at once to one site,
// a pause between two requests to one site, and every answer handed back once, on the calling thread.
#include "net/paced_downloads.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace pressby {
namespace {

using Clock = std::chrono::steady_clock;

TEST(PacedDownloads, KeepsToTheLimitThePauseAndOneRequestPerSite) {
  struct Case {
    std::size_t in_flight;
    std::size_t sites;
    std::size_t per_site;
  };
  // With {4, 1, 3} four slots are free but there is one site, so its three requests must still run
  // one by one.
  const Case cases[] = {{4, 6, 3}, {2, 3, 4}, {1, 2, 2}, {4, 1, 3}};
  constexpr auto kGap = std::chrono::milliseconds(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in_flight << " in flight, " << c.sites << " sites");
    std::vector<std::string> urls;
    // Pages form the outer loop, so neighbouring addresses name different sites: site0 page 0,
    // site1 page 0, then page 1 of each.
    for (std::size_t n = 0; n < c.per_site; ++n) {
      for (std::size_t s = 0; s < c.sites; ++s) {
        urls.push_back("https://site" + std::to_string(s) + ".test/page/" + std::to_string(n));
      }
    }
    std::mutex mutex;
    std::size_t running = 0;
    std::size_t most = 0;
    std::map<std::string, std::size_t> running_per_site;
    std::map<std::string, std::vector<std::pair<Clock::time_point, Clock::time_point>>> times;
    bool overlapped = false;
    const PacedDownloads how{
        .gap = kGap, .in_flight = c.in_flight, .get = [&](const std::string& url) -> std::expected<Response, Error> {
          const std::string site = url.substr(0, url.find("/page/"));
          const auto start = Clock::now();
          {
            // This lock ends before the sleep; held through it, running could never pass 1 and the
            // limit would go untested.
            std::lock_guard lock(mutex);
            most = std::max(most, ++running);
            overlapped = overlapped || ++running_per_site[site] > 1;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          std::lock_guard lock(mutex);
          --running;
          --running_per_site[site];
          times[site].emplace_back(start, Clock::now());
          Response response;
          response.status = 200;
          // The address comes back as the body, so an answer paired with the wrong address shows.
          response.body = url;
          return response;
        }};
    const auto caller = std::this_thread::get_id();
    // A multiset keeps duplicates, so an address handed over twice fails the comparison, as does a
    // missing one.
    std::multiset<std::string> handed;
    download_paced(urls, how, [&](const std::string& url, std::expected<Response, Error> answer) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->body.value_or(""), url);
      handed.insert(url);
    });
    EXPECT_EQ(handed, std::multiset<std::string>(urls.begin(), urls.end()));
    EXPECT_LE(most, c.in_flight);
    EXPECT_FALSE(overlapped);
    for (auto& [site, spans] : times) {
      // Spans are stored as requests finish; sorting puts them in order of start before neighbours
      // are compared.
      std::sort(spans.begin(), spans.end());
      for (std::size_t i = 1; i < spans.size(); ++i) {
        EXPECT_GE(spans[i].first - spans[i - 1].second, kGap) << site << " request " << i;
      }
    }
  }
}

}  // namespace
}  // namespace pressby
