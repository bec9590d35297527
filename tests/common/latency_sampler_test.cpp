#include "common/latency_sampler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/sanitizers.hpp"

namespace quorvane::common {
namespace {

using namespace std::chrono_literals;

TEST(LatencySpread, MedianAndNinetiethPercentileByNearestRank) {
  struct Case {
    const char* name;
    std::vector<std::chrono::nanoseconds> roundTrips;
    double median;
    double p90;
  };
  const std::vector<Case> cases = {
      {"none", {}, 0, 0},
      {"one", {12345678ns}, 12.345, 12.345},
      {"even count takes the middle two's mean", {4ms, 1ms, 3ms, 2ms}, 2.5, 4},
      {"ten: the ninth", {1ms, 2ms, 3ms, 4ms, 5ms, 6ms, 7ms, 8ms, 9ms, 100ms}, 5.5, 9},
      {"eleven: the tenth", {1ms, 2ms, 3ms, 4ms, 5ms, 6ms, 7ms, 8ms, 9ms, 10ms, 100ms}, 6, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LatencySpread spread = Spread(c.roundTrips);
    EXPECT_DOUBLE_EQ(spread.MedianMs, c.median);
    EXPECT_DOUBLE_EQ(spread.P90Ms, c.p90);
  }
}

// Probes keep the rhythm from the first one, lost ones count for nothing, and Stop waits for the
// probe under way instead of cutting it off.
TEST(LatencySampler, KeepsItsRhythmAndStopWaitsForTheProbeUnderWay) {
  std::atomic<int> probes{0};
  std::atomic<bool> inProbe{false};
  LatencySampler sampler(
      [&]() -> std::optional<std::chrono::nanoseconds> {
        inProbe = true;
        const int n = ++probes;
        std::this_thread::sleep_for(20ms);
        inProbe = false;
        if (n % 2 == 0) return std::nullopt;  // every second one is lost
        return std::chrono::milliseconds(n);
      },
      testing::SanitizerTime(100ms));
  std::this_thread::sleep_for(testing::SanitizerTime(100ms) * 4 + testing::SanitizerTime(50ms));
  while (!inProbe) std::this_thread::yield();
  const auto roundTrips = sampler.Stop();
  EXPECT_FALSE(inProbe) << "the probe under way ended before Stop returned";
  const int taken = probes;
  EXPECT_GE(taken, 5);
  EXPECT_LE(taken, 7);
  ASSERT_EQ(roundTrips.size(), static_cast<std::size_t>((taken + 1) / 2));
  for (std::size_t i = 0; i < roundTrips.size(); ++i) EXPECT_EQ(roundTrips[i], std::chrono::milliseconds(2 * i + 1));
}

// A probe slower than the interval is followed at once by the next, once: the ticks it covered
// do not pile up.
TEST(LatencySampler, ASlowProbeIsFollowedOnceNotByEveryTickItCovered) {
  std::atomic<int> probes{0};
  LatencySampler sampler(
      [&]() -> std::optional<std::chrono::nanoseconds> {
        if (++probes == 1) std::this_thread::sleep_for(testing::SanitizerTime(350ms));
        return 1ms;
      },
      testing::SanitizerTime(100ms));
  std::this_thread::sleep_for(testing::SanitizerTime(420ms));
  const auto roundTrips = sampler.Stop();
  // The slow first, one at once after it, then the tick at 400 ms.
  EXPECT_GE(roundTrips.size(), 2u);
  EXPECT_LE(roundTrips.size(), 3u);
}

}  // namespace
}  // namespace quorvane::common
