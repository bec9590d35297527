#include <vector>

#include <gtest/gtest.h>

#include "speed_server.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {
namespace {

using namespace std::chrono_literals;

TEST(DownloadPhase, RateIsWhatAPacedServerSent) {
  struct Case {
    const char* name;
    double mbps;
    std::chrono::milliseconds duration;
  };
  const std::vector<Case> cases = {
      {"2 Mbit/s for 3 s", 2.0, 3000ms},
      {"16 Mbit/s for 25 s", 16.0, 25000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Pacer pacer(c.mbps * 1e6 / 8);
    testing::SpeedServer server(&pacer);
    const platform::http::Client client({.Timeout = c.duration + 20s});
    const SpeedTestConfig config{.BaseURL = server.URL(), .SessionID = "s", .DownloadDuration = c.duration};
    const auto called = std::chrono::steady_clock::now();
    const double rate = measureDownload(client, server.URL() + "/api/v1/speedtest?phase=download", config, 0s).Mbps;
    testing::ExpectPacedRate(pacer, rate, c.mbps, called, std::chrono::steady_clock::now());
  }
}

}  // namespace
}  // namespace quorvane::velocimetro
