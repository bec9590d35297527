#include <gtest/gtest.h>

#include "speed_server.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {
namespace {

using namespace std::chrono_literals;

TEST(LatencyStatistics, MeanAndPopulationDeviationOfWholeMicroseconds) {
  struct Case {
    std::string name;
    std::vector<std::chrono::nanoseconds> latencies;
    double pingMs, jitterMs;
  };
  const std::vector<Case> cases = {
      {"none", {}, 0, 0},
      {"population, not sample", {10ms, 20ms, 30ms}, 20, 8.16496580927726},
      {"one value", {12345678ns}, 12.345, 0},
      // The mean of 1.0009 ms and 1.0021 ms is 1.0015 ms, truncated to 1.001 ms; each value
      // truncates to 1.000 and 1.002 ms before its deviation is taken.
      {"truncated to microseconds", {1000900ns, 1002100ns}, 1.001, 0.0010000000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LatencyFigures figures = latencyStatistics(c.latencies);
    EXPECT_NEAR(figures.PingMs, c.pingMs, 1e-9);
    EXPECT_NEAR(figures.JitterMs, c.jitterMs, 1e-9);
  }
}

SpeedTestConfig latencyConfig(const std::string& baseURL, std::chrono::nanoseconds duration) {
  return {.BaseURL = baseURL, .SessionID = "sessao", .PingDuration = duration, .APIKey = "chave"};
}

TEST(LatencyPhase, CountsAttemptsLossesAndLatencies) {
  testing::SpeedServer server;
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort());
  struct Case {
    std::string name;
    std::string baseURL;
    std::chrono::nanoseconds duration;
    bool wantRequests;
    double wantLoss;
  };
  const std::vector<Case> cases = {
      {"answering server", server.URL(), testing::SanitizerTime(400ms), true, 0},
      {"phase shorter than one tick", server.URL(), 40ms, false, 100},
      {"nothing listening", refused, 400ms, false, 100},
  };
  const platform::http::Client client({.Timeout = 5s});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = server.RequestsTo("/api/v1/speedtest?phase=ping").size();
    const auto started = std::chrono::steady_clock::now();
    const LatencyFigures figures =
        measureLatency(client, c.baseURL + "/api/v1/speedtest?phase=ping", latencyConfig(c.baseURL, c.duration), 50ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.duration + testing::SanitizerTime(2s));
    EXPECT_DOUBLE_EQ(figures.PacketLossPercent, c.wantLoss);
    const auto requests = server.RequestsTo("/api/v1/speedtest?phase=ping").size() - before;
    if (c.wantRequests) {
      EXPECT_GE(requests, 2u);
      EXPECT_GT(figures.PingMs, 0);
    } else {
      EXPECT_EQ(requests, 0u);
      EXPECT_EQ(figures.PingMs, 0);
      EXPECT_EQ(figures.JitterMs, 0);
    }
  }
  for (const auto& seen : server.RequestsTo("/api/v1/speedtest?phase=ping")) {
    EXPECT_EQ(seen.SessionID, "sessao");
    EXPECT_EQ(seen.Authorization, "Bearer chave");
  }
}

}  // namespace
}  // namespace quorvane::velocimetro
