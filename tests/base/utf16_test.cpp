/*
 * Checks the surrogate helpers at the edges of their ranges, then splits and rejoins every code
 * point from 0x10000 to 0x10ffff, so a wrong shift or offset shows up.
 */
#include "base/utf16.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace pressby::base {
namespace {

TEST(Surrogates, HighAndLowHalvesAreTheirRanges) {
  struct Case {
    char32_t unit;
    bool high;
    bool low;
  };
  const Case cases[] = {
      {0xd7ff, false, false}, {0xd800, true, false},  {0xdbff, true, false}, {0xdc00, false, true},
      {0xdfff, false, true},  {0xe000, false, false}, {0x41, false, false},  {0x1f600, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_high_surrogate(c.unit), c.high) << std::hex << static_cast<std::uint32_t>(c.unit);
    EXPECT_EQ(is_low_surrogate(c.unit), c.low) << std::hex << static_cast<std::uint32_t>(c.unit);
    EXPECT_EQ(is_surrogate(c.unit), c.high || c.low) << std::hex << static_cast<std::uint32_t>(c.unit);
  }
}

TEST(Surrogates, PairsRoundTripEveryCodePointPastTheBasicPlane) {
  // 0x1f600 less 0x10000 is 0xf600: its upper ten bits, 0x3d, give 0xd83d and its lower ten,
  // 0x200, give 0xde00.
  EXPECT_EQ(from_surrogate_pair(0xd83d, 0xde00), U'\U0001F600');
  EXPECT_EQ(to_surrogate_pair(0x10000).high, 0xd800);
  EXPECT_EQ(to_surrogate_pair(0x10ffff).low, 0xdfff);
  for (char32_t c = 0x10000; c <= 0x10ffff; ++c) {
    const SurrogatePair pair = to_surrogate_pair(c);
    // ASSERT ends the test at the first bad code point instead of reporting up to a million.
    ASSERT_TRUE(is_high_surrogate(pair.high)) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_TRUE(is_low_surrogate(pair.low)) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(from_surrogate_pair(pair.high, pair.low), c);
  }
}

}  // namespace
}  // namespace pressby::base
