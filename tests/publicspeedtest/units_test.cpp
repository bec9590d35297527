/*
 * Checks with exact results how durations become whole milliseconds and how byte counts over a
 * time become megabits per second.
 */
#include "publicspeedtest/units.hpp"

#include <gtest/gtest.h>

#include "common/rate.hpp"

namespace quorvane::publicspeedtest {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

TEST(PublicSpeedtestUnits, LatenciesAreTruncatedToWholeMilliseconds) {
  struct Case {
    nanoseconds Latency;
    double Want;
  };
  // The fraction is dropped, not rounded: 12999999 ns is one nanosecond short of 13 ms and still
  // gives 12.
  const std::vector<Case> cases = {
      {microseconds(12900), 12}, {nanoseconds(12999999), 12}, {microseconds(13000), 13},
      {microseconds(999), 0},    {nanoseconds(0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeMillis(c.Latency), c.Want) << c.Latency.count();
}

TEST(PublicSpeedtestUnits, RatesAreMegabitsPerSecond) {
  struct Case {
    std::int64_t Bytes;
    nanoseconds Elapsed;
    double Want;
  };
  // A megabit is 1,000,000 bits: 12,500,000 bytes times 8 in one second is 100. A tenth of the
  // bytes in a tenth of the time gives the same rate.
  const std::vector<Case> cases = {
      {12500000, std::chrono::seconds(1), 100},
      {62500, std::chrono::seconds(1), 0.5},
      {0, std::chrono::seconds(1), 0},
      {1250000, std::chrono::milliseconds(100), 100},
      {1000, nanoseconds(0), 0},  // no time passed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::MegabitsPerSecond(c.Bytes, c.Elapsed), c.Want) << c.Bytes << " in " << c.Elapsed.count();
  }
}

}  // namespace
}  // namespace quorvane::publicspeedtest
