#include "net/rate_floor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pressby::testing {
namespace {

using namespace std::chrono_literals;
using Clock = RateFloor::Clock;

// A steady stream watched by a 60 s floor: `rate` bytes a second, looked at every `every`. When does
// the floor first say too slow, if at all within `run`?
std::optional<Clock::duration> first_cut(std::uint64_t rate, Clock::duration every, Clock::duration run) {
  RateFloor floor(60s);
  const Clock::time_point start{};
  floor.start(start);
  for (Clock::duration t = every; t <= run; t += every) {
    const auto moved = static_cast<std::uint64_t>(static_cast<double>(rate) * std::chrono::duration<double>(t).count());
    if (floor.too_slow(start + t, moved)) return t;
  }
  return std::nullopt;
}

TEST(RateFloor, CutsAStreamBelowAThousandBytesASecondOnceAMinuteHasPassed) {
  struct Case {
    std::string name;
    std::uint64_t rate;
    Clock::duration every;
    std::optional<Clock::duration> earliest, latest;  // none: never cut
  };
  const Case cases[] = {
      {"silence", 0, 1s, 60s, 61s},
      {"two bytes a second", 2, 1s, 60s, 61s},
      {"just below the floor", 999, 250ms, 60s, 61250ms},
      {"just below, looked at rarely", 999, 7s, 63s, 70s},
      {"a hair above the floor, looked at unevenly", 1001, 700ms, std::nullopt, std::nullopt},
      {"well above, looked at often", 50'000, 10ms, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto cut = first_cut(c.rate, c.every, 300s);
    if (!c.earliest) {
      EXPECT_FALSE(cut) << c.name << " cut after " << std::chrono::duration<double>(*cut).count() << " s";
      continue;
    }
    ASSERT_TRUE(cut) << c.name;
    EXPECT_GE(*cut, *c.earliest) << c.name;
    EXPECT_LE(*cut, *c.latest) << c.name;
  }
}

// The average is over the last window, not the whole exchange: a fast start carries a stream for
// one minute, not for ever.
TEST(RateFloor, ABurstCarriesTheStreamForOneWindowOnly) {
  RateFloor floor(60s);
  const Clock::time_point start{};
  floor.start(start);
  EXPECT_FALSE(floor.too_slow(start + 1s, 1'000'000));
  EXPECT_FALSE(floor.too_slow(start + 60s, 1'000'000));
  EXPECT_FALSE(floor.too_slow(start + 60500ms, 1'000'000));
  EXPECT_TRUE(floor.too_slow(start + 62s, 1'000'000));
}

TEST(RateFloor, WaitsForTheConnectionAndStartsAfreshForEachRequest) {
  RateFloor floor(60s);
  const Clock::time_point zero{};
  // Connecting has its own limit: nothing is too slow before start().
  EXPECT_FALSE(floor.too_slow(zero + 300s, 0));
  floor.start(zero + 300s);
  EXPECT_FALSE(floor.too_slow(zero + 359s, 0));
  EXPECT_TRUE(floor.too_slow(zero + 360s, 0));
  // A redirect followed: the next request's window opens when it connects.
  floor.start(zero + 400s);
  EXPECT_FALSE(floor.too_slow(zero + 459s, 0));
  EXPECT_TRUE(floor.too_slow(zero + 460s, 0));
}

// A counter that goes back to zero (the next request of the same transfer) adds to what moved before.
TEST(RateFloor, ACounterThatStartsOverStillCounts) {
  RateFloor floor(60s);
  const Clock::time_point start{};
  floor.start(start);
  EXPECT_FALSE(floor.too_slow(start + 30s, 40'000));
  EXPECT_FALSE(floor.too_slow(start + 40s, 0));
  EXPECT_FALSE(floor.too_slow(start + 60s, 25'000));  // 65,000 in the first minute
  EXPECT_TRUE(floor.too_slow(start + 95s, 25'000));   // 25,000 in the last one
}

TEST(RateFloor, DescribesAStopInTheWordsOfAStalledDownload) {
  EXPECT_EQ(too_slow_description(60s), "Operation too slow. Less than 1 bytes/sec transferred the last 60 seconds");
  EXPECT_EQ(too_slow_description(2s), "Operation too slow. Less than 1 bytes/sec transferred the last 2 seconds");
}

}  // namespace
}  // namespace pressby::testing
