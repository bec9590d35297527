/*
 * Confirms that real tools accept the probed options and print text the parsers understand. Both
 * programs must be on PATH, loopback must answer, and the user must be allowed to ping every 0.4
 * s. The tests that run a tool probe it first and hand the state straight on.
 */
#include <gtest/gtest.h>

#include "nethealth/tool_state.hpp"

// The installed iputils ping and traceroute, against loopback, through the probes the network
// run uses.

namespace quorvane::nethealth {
namespace {

using namespace std::chrono_literals;

TEST(RealTools, ProbesAcceptEveryOption) {
  const ToolState traceroute = probeTracerouteTool();
  const ToolState ping = probePingTool();
  EXPECT_FALSE(traceroute.ProbeError) << traceroute.ProbeError.Message();
  EXPECT_FALSE(ping.ProbeError) << ping.ProbeError.Message();
  EXPECT_EQ(traceroute.Display, "traceroute -w 1 -q 3 -n -m 20");
  // A refused interval sets no error; it shows only here, as -i 1.
  EXPECT_EQ(ping.Display, "ping -c <count> -i 0.4");
}

TEST(RealTools, PingsLoopback) {
  const common::Result<report::PingResult> outcome = runPingWith(probePingTool(), "127.0.0.1", 3);
  ASSERT_FALSE(outcome.Err) << outcome.Err.Message();
  const report::PingResult& result = outcome.Value;
  EXPECT_EQ(result.Target, "127.0.0.1");
  EXPECT_EQ(result.PacketsSent, 3);
  EXPECT_EQ(result.PacketsRecv, 3);
  EXPECT_EQ(result.PacketLossPercent, 0);
  // Real timings vary, so only their order and loose bounds are checked.
  EXPECT_GT(result.MinLatency, 0ns);
  EXPECT_LE(result.MinLatency, result.AvgLatency);
  EXPECT_LE(result.AvgLatency, result.MaxLatency);
  EXPECT_LT(result.MaxLatency, 100ms);
}

TEST(RealTools, PingOfAnUnresolvableNameFails) {
  const common::Result<report::PingResult> outcome = runPingWith(probePingTool(), "nao-existe.invalid", 1);
  // rfind from position 0 tests for a prefix; the resolver's wording after the name is left open.
  // The .invalid domain is reserved, so the name cannot come to exist.
  EXPECT_EQ(
      outcome.Err.Message().rfind("falha ao executar comando ping: exit status 2 - ping: nao-existe.invalid: ", 0), 0u)
      << outcome.Err.Message();
  EXPECT_EQ(outcome.Value.Target, "");
}

TEST(RealTools, TracesLoopbackInOneHop) {
  const common::Result<std::vector<report::TraceHop>> outcome = runTracerouteWith(probeTracerouteTool(), "127.0.0.1");
  ASSERT_FALSE(outcome.Err) << outcome.Err.Message();
  // Must hold before element 0 is read below, hence ASSERT rather than EXPECT.
  ASSERT_EQ(outcome.Value.size(), 1u);
  EXPECT_EQ(outcome.Value[0].TTL, 1);
  EXPECT_EQ(outcome.Value[0].Address, "127.0.0.1");
  EXPECT_TRUE(outcome.Value[0].Success);
  EXPECT_GT(outcome.Value[0].Latency, 0ns);
}

}  // namespace
}  // namespace quorvane::nethealth
