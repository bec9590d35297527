#include <gtest/gtest.h>

#include <algorithm>

#include "speed_server.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"
#include "support/under_load_checks.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {
namespace {

using namespace std::chrono_literals;

SpeedTestConfig shortRun(const std::string& baseURL) {
  return {.BaseURL = baseURL,
          .SessionID = "0123456789abcdef0123456789abcdef",
          .PingDuration = testing::SanitizerTime(400ms),
          .DownloadDuration = testing::SanitizerTime(300ms),
          .UploadDuration = testing::SanitizerTime(300ms),
          .APIKey = "chave-secreta"};
}

TEST(Run, MeasuresEveryPhaseInOrder) {
  testing::SpeedServer server;
  const SpeedTestConfig config = shortRun(server.URL());
  ::testing::internal::CaptureStderr();
  const report::SpeedResult r = velocimetro::Run(config);
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(log, "");
  EXPECT_EQ(r.Metadata.DetectedIP, "203.0.113.7");
  EXPECT_EQ(r.Metadata.XForwardedFor, "198.51.100.1");
  EXPECT_EQ(r.Metadata.XRealIP, "203.0.113.8");
  EXPECT_GT(r.PingMs, 0);
  EXPECT_EQ(r.PacketLossPercent, 0);
  EXPECT_GT(r.DownloadMbps, 0);
  EXPECT_GT(r.UploadMbps, 0);
  const auto phases = config.PingDuration + config.DownloadDuration + config.UploadDuration;
  EXPECT_GE(r.TotalDuration, phases);
  EXPECT_LT(r.TotalDuration, 10 * phases);
  EXPECT_EQ(r.LatencyFailure + r.DownloadFailure + r.UploadFailure, "") << "no phase failed";

  // The phases in order as the server saw them: address first, then pings, one download, one
  // upload, each with the session and the key; the pings that come with the transfers are the
  // latency under load.
  std::vector<std::string> targets;
  for (const auto& seen : server.Requests()) {
    SCOPED_TRACE(seen.Target);
    if (seen.Target != "/api/v1/whatsmyip") {
      EXPECT_EQ(seen.SessionID, config.SessionID);
      EXPECT_EQ(seen.Authorization, "Bearer chave-secreta");
    }
    if (targets.empty() || targets.back() != seen.Target) targets.push_back(seen.Target);
  }
  ASSERT_GE(targets.size(), 4u);
  EXPECT_EQ(targets[0], "/api/v1/whatsmyip");
  EXPECT_EQ(targets[1], "/api/v1/speedtest?phase=ping");
  EXPECT_EQ(targets[2], "/api/v1/speedtest?phase=download");
  const std::vector<std::string> underLoad(targets.begin() + 3, targets.end());
  EXPECT_NE(std::find(underLoad.begin(), underLoad.end(), "/api/v1/speedtest?phase=upload"), underLoad.end());
  for (const std::string& target : underLoad) {
    EXPECT_TRUE(target == "/api/v1/speedtest?phase=upload" || target == "/api/v1/speedtest?phase=ping") << target;
  }
  ASSERT_TRUE(r.UnderLoad);
  EXPECT_GT(r.UnderLoad->DownloadLatencyMs, 0);
  EXPECT_GT(r.UnderLoad->UploadLatencyMs, 0);
}

// The latency while each transfer runs is taken on a connection of its own: a server whose
// latency answers wait while it serves a transfer shows that wait under load, and not idle.
TEST(Run, LatencyUnderLoadIsWhatTheBusyLinkAdds) {
  testing::SpeedServer server;
  constexpr auto kQueue = 150ms;
  server.PingDelayUnderLoad = kQueue;
  SpeedTestConfig config = shortRun(server.URL());
  config.DownloadDuration = testing::SanitizerTime(1500ms);
  config.UploadDuration = testing::SanitizerTime(1500ms);
  const report::SpeedResult r = runMeasurement(config, {.PingInterval = 100ms});

  EXPECT_LT(r.PingMs, 50);
  ASSERT_TRUE(r.UnderLoad);
  const report::UnderLoad& load = *r.UnderLoad;
  testing::ExpectLoopbackUnderLoad(load, static_cast<double>(kQueue.count()));
  EXPECT_EQ(load.Status, "") << "graded by the analysis";
  // A probe every 100 ms for 1.5 s, each waiting 150 ms under load.
  EXPECT_GE(load.DownloadProbesAnswered, 3);
  EXPECT_GE(load.UploadProbesAnswered, 3);
}

TEST(Run, WithoutServerDegradesToZeros) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort());
  SpeedTestConfig config = shortRun(refused);
  ::testing::internal::CaptureStderr();
  const report::SpeedResult r = velocimetro::Run(config);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.Metadata.DetectedIP, "");
  EXPECT_EQ(r.PingMs, 0);
  EXPECT_EQ(r.JitterMs, 0);
  EXPECT_EQ(r.PacketLossPercent, 100);
  EXPECT_EQ(r.DownloadMbps, 0);
  EXPECT_EQ(r.UploadMbps, 0);
  EXPECT_NE(log.find("WARN (velocimetro): Falha ao detectar IP ("), std::string::npos) << log;
  EXPECT_NE(log.find("Upload error: "), std::string::npos) << log;
  // Each phase keeps why it failed.
  EXPECT_TRUE(r.LatencyFailure.starts_with("Get \"" + refused + "/api/v1/speedtest?phase=ping\": "))
      << r.LatencyFailure;
  EXPECT_TRUE(r.DownloadFailure.starts_with("Get \"" + refused)) << r.DownloadFailure;
  EXPECT_TRUE(r.UploadFailure.starts_with("Post \"" + refused)) << r.UploadFailure;
}

// A server in the way that answers everything with its own page (a portal, a filter) still
// answers: its status is what each phase keeps.
TEST(Run, EachPhaseKeepsAnAnswerThatWasNotASuccess) {
  ::quorvane::testing::HTTPServer portal([](httplib::Server& s) {
    const auto page = [](const httplib::Request&, httplib::Response& res) {
      res.status = 403;
      res.set_content("acesso bloqueado", "text/html");
    };
    s.Get(".*", page);
    s.Post(".*", page);
  });
  ::testing::internal::CaptureStderr();
  const report::SpeedResult r = velocimetro::Run(shortRun(portal.URL()));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.LatencyFailure, "resposta HTTP 403");
  EXPECT_EQ(r.DownloadFailure, "resposta HTTP 403");
  EXPECT_EQ(r.UploadFailure, "resposta HTTP 403");
}

TEST(Run, UnreadableAddressAnswerLeavesTheRestIntact) {
  testing::SpeedServer server;
  server.AddressBody = "isto não é JSON";
  ::testing::internal::CaptureStderr();
  const report::SpeedResult r = velocimetro::Run(shortRun(server.URL()));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("WARN (velocimetro): Erro ao decodificar JSON: "), std::string::npos) << log;
  EXPECT_EQ(r.Metadata.DetectedIP, "");
  EXPECT_EQ(r.PacketLossPercent, 0);
  EXPECT_GT(r.DownloadMbps, 0);
  EXPECT_GT(r.UploadMbps, 0);
}

// The settings accept phases of up to 3074457325 s either way. Negative phases end at once, so the
// whole run forms every time and limit from them (their sum with the client's margin, each
// phase's end and deadline) against a real server; a longer phase would overflow there, which
// UBSan reports (its report goes to the test's output: the log is not captured).
TEST(Run, TheLongestAcceptedNegativePhasesEndAtOnce) {
  testing::SpeedServer server;
  SpeedTestConfig config = shortRun(server.URL());
  config.PingDuration = config.DownloadDuration = config.UploadDuration = -std::chrono::seconds(3074457325);
  const report::SpeedResult r = velocimetro::Run(config);
  EXPECT_EQ(r.PacketLossPercent, 100);
  EXPECT_EQ(r.DownloadMbps, 0);
  EXPECT_LT(r.TotalDuration, 10s);
}

}  // namespace
}  // namespace quorvane::velocimetro
