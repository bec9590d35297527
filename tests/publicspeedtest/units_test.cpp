#include "publicspeedtest/units.hpp"

#include <gtest/gtest.h>

namespace quorvane::publicspeedtest {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

TEST(PublicSpeedtestUnits, LatenciesAreTruncatedToWholeMilliseconds) {
  struct Case {
    nanoseconds Latency;
    double Want;
  };
  const std::vector<Case> cases = {
      {microseconds(12900), 12}, {nanoseconds(12999999), 12}, {microseconds(13000), 13},
      {microseconds(999), 0},    {nanoseconds(0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeMillis(c.Latency), c.Want) << c.Latency.count();
}

TEST(PublicSpeedtestUnits, RatesAreMegabitsPerSecond) {
  EXPECT_EQ(Mbps(12500000), 100);
  EXPECT_EQ(Mbps(62500), 0.5);
  EXPECT_EQ(Mbps(0), 0);
}

}  // namespace
}  // namespace quorvane::publicspeedtest
