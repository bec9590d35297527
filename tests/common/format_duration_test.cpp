/*
 * Checks the text given for a signed count of nanoseconds. Below one second a single unit is used,
 * so 1,234,567 becomes "1.234567ms"; from one second on, hours, minutes and seconds are combined,
 * and fractions lose their trailing zeros.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/format.hpp"

namespace quorvane::common {
namespace {

using std::chrono::nanoseconds;

// The last two cases are the ends of the 64-bit range. The smallest value has no positive
// counterpart in that type, so negating it before formatting would overflow.
TEST(FormatDuration, MatchesShortestUnitForm) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  struct Case {
    std::int64_t nanos;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1'000, "1\u00B5s"},
      {12'000, "12\u00B5s"},
      {1'500, "1.5\u00B5s"},
      {999'999, "999.999\u00B5s"},
      {1'000'000, "1ms"},
      {350'000'000, "350ms"},
      {1'234'567, "1.234567ms"},
      {1'000'001, "1.000001ms"},
      {kSecond, "1s"},
      {kSecond + kSecond / 2, "1.5s"},
      {kSecond + 1, "1.000000001s"},
      {59 * kSecond, "59s"},
      {60 * kSecond, "1m0s"},
      {90 * kSecond, "1m30s"},
      {3600 * kSecond, "1h0m0s"},
      {(2 * 3600 + 3 * 60 + 4) * kSecond + kSecond / 2, "2h3m4.5s"},
      {100 * 3600 * kSecond, "100h0m0s"},
      {-1, "-1ns"},
      {-1'500, "-1.5\u00B5s"},
      {-90 * kSecond, "-1m30s"},
      {std::numeric_limits<std::int64_t>::max(), "2562047h47m16.854775807s"},
      {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDuration(nanoseconds(c.nanos)), c.want) << "nanoseconds: " << c.nanos;
  }
}

}  // namespace
}  // namespace quorvane::common
