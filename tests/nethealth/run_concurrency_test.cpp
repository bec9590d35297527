// Pings and lookups run all at once: the concurrent phase lasts about as long as its slowest
// ping, and lookups never wait for pings.

#include <gtest/gtest.h>

#include <algorithm>

#include "nethealth/run_fakes.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::nethealth {
namespace {

using namespace std::chrono_literals;
using testing::Clock;
using testing::FakeNetwork;
using testing::runLogged;

// Long enough for every task of the run to start, in this build, before the first ping ends.
constexpr auto kPing = quorvane::testing::SanitizerTime(300ms);

TEST(NetworkRunConcurrency, AllPingsAndLookupsRunTogether) {
  config::NetworkCatalogue config;
  config.PingTargets = {"192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4", "192.0.2.5", "192.0.2.6"};
  config.PublicDNSServers = {"8.8.8.8", "1.1.1.1"};
  config.PublicDomains = {"a.example", "b.example", "c.example"};
  config.InternalDomains = {"intra.example"};
  config.PingCount = 4;
  FakeNetwork network;
  network.PingDelay = kPing;
  network.PingDelays = {{"192.168.0.1", 0ms}};  // the gateway
  network.LookupDelay = 20ms;
  network.SystemDNS = {{"192.168.0.53"}, {}};

  const Clock::time_point start = Clock::now();
  auto run = runLogged(config, network).Outcome;
  const auto elapsed = Clock::now() - start;

  EXPECT_FALSE(run.Err) << run.Err.Message();
  EXPECT_EQ(run.Value.TargetPings->size(), 6u);
  EXPECT_EQ(run.Value.DNSQueries->size(), 10u);
  // About one ping, not six one after the other (the margin leaves room for a loaded machine).
  EXPECT_GE(elapsed, kPing);
  EXPECT_LT(elapsed, 3 * kPing);

  Clock::time_point firstPingEnd = Clock::time_point::max();
  Clock::time_point lastPingStart = Clock::time_point::min();
  for (const auto& ping : network.Pings) {
    if (ping.Target == "192.168.0.1") continue;
    firstPingEnd = std::min(firstPingEnd, ping.End);
    lastPingStart = std::max(lastPingStart, ping.Start);
  }
  EXPECT_LT(lastPingStart, firstPingEnd);
  for (const auto& lookup : network.Lookups) EXPECT_LT(lookup.End, firstPingEnd) << lookup.Target;
}

TEST(NetworkRunConcurrency, PreTestPingsEveryStateTargetAtOnce) {
  FakeNetwork network;
  network.PingDelay = kPing;
  network.SilentTargets = {"10.1.1.1", "10.1.1.2", "10.1.1.40", "10.1.19.157"};

  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(checkInternalConnectivity({"10.1.1.1", "10.1.1.2", "10.1.1.40", "10.1.19.157"}, 5, network.pingTool(),
                                         network.pieces()));
  const auto elapsed = Clock::now() - start;

  EXPECT_EQ(network.Pings.size(), 4u);
  EXPECT_GE(elapsed, kPing);
  EXPECT_LT(elapsed, 3 * kPing);
}

}  // namespace
}  // namespace quorvane::nethealth
