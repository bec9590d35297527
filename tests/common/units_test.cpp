// How the report keeps latencies and rates.

#include <gtest/gtest.h>

#include "common/rate.hpp"
#include "common/time.hpp"

namespace quorvane::common {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

TEST(Units, LatenciesAreTruncatedToWholeMilliseconds) {
  struct Case {
    nanoseconds Latency;
    double Want;
  };
  const std::vector<Case> cases = {
      {microseconds(12900), 12},
      {nanoseconds(12999999), 12},
      {microseconds(13000), 13},
      {microseconds(999), 0},
      {nanoseconds(0), 0},
      {nanoseconds(499'900'000), 499},
      {nanoseconds(1'500'999'999), 1500},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeMilliseconds(c.Latency), c.Want) << c.Latency.count();
}

TEST(Units, RatesAreMegabitsPerSecond) {
  struct Case {
    std::int64_t Bytes;
    nanoseconds Elapsed;
    double Want;
  };
  const std::vector<Case> cases = {
      {12500000, std::chrono::seconds(1), 100},
      {62500, std::chrono::seconds(1), 0.5},
      {0, std::chrono::seconds(1), 0},
      {1250000, std::chrono::milliseconds(100), 100},
      {1000, nanoseconds(0), 0},  // no time passed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MegabitsPerSecond(c.Bytes, c.Elapsed), c.Want) << c.Bytes << " in " << c.Elapsed.count();
  }
}

}  // namespace
}  // namespace quorvane::common
