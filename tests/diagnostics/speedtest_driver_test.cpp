/*
 * Drives the speed test code against local servers and checks the order of its requests, its
 * figures and its errors. The suite first traces the configured URL; only if that answers does it
 * go on to a start notice, the measurements and an end notice. The tests cover that path, a
 * pre-test that fails, notices with slow bodies and base URLs that cannot be reached or parsed.
 * Shortened timings keep each run to about a second of measuring.
 */
#include <gtest/gtest.h>

#include "diagnostics/speedtest_driver.hpp"
#include "support/http_server.hpp"
#include "velocimetro/speed_server.hpp"

namespace quorvane::diagnostics {
namespace {

using namespace std::chrono_literals;

const std::string kSession = "0123456789abcdef0123456789abcdef";
const std::string kKey = "chave-secreta";

// Three phases of 300 ms make up 0.9 s of measuring. Tests that depend on a timeout override that
// field on their copy.
SpeedStepTiming shortTiming() {
  SpeedStepTiming timing;
  timing.PreTestTimeout = 2s;
  timing.NoticeTimeout = 2s;
  timing.PingDuration = 300ms;
  timing.DownloadDuration = 300ms;
  timing.UploadDuration = 300ms;
  return timing;
}

// Shows that a result was left at its defaults, which is how a skipped measurement appears.
bool allZero(const report::TraceResult& t) {
  return t.TotalDuration == 0ns && t.DNSLookup == 0ns && t.TCPConnection == 0ns && t.TLSHandshake == 0ns &&
         t.ServerProcessing == 0ns && t.ContentTransfer == 0ns;
}

bool allZero(const report::SpeedResult& s) {
  return s.PingMs == 0 && s.JitterMs == 0 && s.PacketLossPercent == 0 && s.DownloadMbps == 0 && s.UploadMbps == 0 &&
         s.TotalDuration == 0ns && s.Metadata.DetectedIP.empty();
}

TEST(RunVelocimetroSuite, TracesTheURLThenMeasuresItsBetweenNotices) {
  for (const int noticeStatus : {200, 403}) {  // refused notices change nothing
    SCOPED_TRACE(noticeStatus);
    // A new server for each status, so the request list starts empty and its positions can be
    // checked.
    testing::SpeedServer server;
    server.NoticeStatus = noticeStatus;
    ::testing::internal::CaptureStderr();
    const VelocimetroOutcome outcome = runVelocimetroSuite(server.URL() + "/healthz", kSession, kKey, shortTiming());
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(outcome.Err) << outcome.Err.Message();
    EXPECT_FALSE(outcome.ServerUnanswered);
    EXPECT_EQ(outcome.Result.Error, "");
    EXPECT_EQ(log, "");
    EXPECT_GT(outcome.Result.Trace.TotalDuration, 0ns);
    const report::SpeedResult& speed = outcome.Result.Speed;
    EXPECT_EQ(speed.Metadata.DetectedIP, "203.0.113.7");
    EXPECT_EQ(speed.PacketLossPercent, 0);
    EXPECT_GT(speed.DownloadMbps, 0);
    EXPECT_GT(speed.UploadMbps, 0);

    // The full URL for the pre-test; only scheme and host for the rest.
    const auto seen = server.Requests();
    // Four requests are named below, which leaves at least two for the measurements between the
    // notices. The size is asserted first because the indexing relies on it.
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen[0].Target, "/healthz");
    EXPECT_EQ(seen[1].Target, "/api/v1/speedtest?phase=start");
    EXPECT_EQ(seen[2].Target, "/api/v1/whatsmyip");
    EXPECT_EQ(seen.back().Target, "/api/v1/speedtest?phase=end");
    for (const auto& request : seen) {
      // The address lookup is left out of the session and authorization checks.
      if (request.Target == "/api/v1/whatsmyip") continue;
      SCOPED_TRACE(request.Target);
      EXPECT_EQ(request.SessionID, kSession);
      EXPECT_EQ(request.Authorization, "Bearer " + kKey);
    }
  }
}

TEST(RunSpeedTest, NoticesDoNotWaitForTheirBodies) {
  testing::SpeedServer server;
  server.NoticeBodyPause = 3s;
  SpeedStepTiming timing = shortTiming();
  // Raised above the 3 s pause, so that the timeout cannot cut short a wait for the body and hide
  // it.
  timing.NoticeTimeout = 10s;
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = runSpeedTest(server.URL(), kSession, kKey, timing);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(outcome.Err) << outcome.Err.Message();
  EXPECT_GT(outcome.Value.DownloadMbps, 0);
  // Three 300 ms measurements and their set-up; a notice read to its end would add 3 s each.
  EXPECT_LT(elapsed, 2500ms);
  const auto seen = server.Requests();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front().Target, "/api/v1/speedtest?phase=start");
  EXPECT_EQ(seen.back().Target, "/api/v1/speedtest?phase=end");
}

TEST(RunVelocimetroSuite, FailedPreTestSkipsTheMeasurement) {
  // A server whose configured URL answers too late for the pre-test.
  std::atomic<bool> release{false};
  quorvane::testing::HTTPServer slow([&](httplib::Server& s) {
    s.Get("/healthz", [&](const httplib::Request&, httplib::Response& res) {
      // The 5 s stall is far beyond the 300 ms pre-test limit set below, so the client gives up
      // first.
      const auto until = std::chrono::steady_clock::now() + 5s;
      while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      res.set_content("ok", "text/plain");
    });
  });
  std::atomic<int> speedRequests{0};
  quorvane::testing::HTTPServer counting([&](httplib::Server& s) {
    s.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
      if (req.path.rfind("/api/v1/", 0) == 0) ++speedRequests;
      return httplib::Server::HandlerResponse::Unhandled;
    });
  });
  const std::string refused = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort());
  // Three ways to get no answer: one that comes too late, a refused connection and a name that
  // cannot resolve, since .invalid is a reserved domain.
  const std::vector<std::string> urls = {
      slow.URL() + "/healthz",
      refused + "/healthz",
      "http://servidor-inexistente.invalid/healthz",
  };
  SpeedStepTiming timing = shortTiming();
  timing.PreTestTimeout = 300ms;
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    ::testing::internal::CaptureStderr();
    const VelocimetroOutcome outcome = runVelocimetroSuite(url, kSession, kKey, timing);
    const std::string log = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(outcome.Err);
    EXPECT_TRUE(outcome.ServerUnanswered);
    // The same text must reach the error, the result and the warning in the log.
    EXPECT_EQ(outcome.Result.Error, outcome.Err.Message());
    EXPECT_TRUE(allZero(outcome.Result.Trace));
    EXPECT_TRUE(allZero(outcome.Result.Speed));
    EXPECT_NE(log.find("WARN: O teste de trace (pré-teste) para " + url + " falhou: " + outcome.Err.Message() + "\n"),
              std::string::npos)
        << log;
  }
  // Frees a handler still stalling, so the server need not wait out the rest of its 5 s.
  release = true;
  EXPECT_EQ(speedRequests, 0);
}

// Requests that fail on the network only lower the figures. A base URL with a space in its host
// cannot be parsed, and the error returned is the one for the end notice.
TEST(RunSpeedTest, OnlyAnUnbuildableEndNoticeIsAnError) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort());
  struct Case {
    std::string baseURL;
    bool wantErr;
  };
  const std::vector<Case> cases = {
      {refused, false},  // every request fails: zero figures, no error
      {"http://exa mple", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baseURL);
    ::testing::internal::CaptureStderr();
    const auto outcome = runSpeedTest(c.baseURL, kSession, kKey, shortTiming());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<bool>(outcome.Err), c.wantErr) << outcome.Err.Message();
    if (c.wantErr) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test;
      // the reason after the colon is left open.
      EXPECT_EQ(outcome.Err.Message().rfind("parse \"http://exa mple/api/v1/speedtest?phase=end\": ", 0), 0u)
          << outcome.Err.Message();
    }
    // Pings that all fail count as full loss in both cases, unlike a skipped measurement, where
    // the loss stays 0.
    EXPECT_EQ(outcome.Value.PacketLossPercent, 100);
    EXPECT_EQ(outcome.Value.DownloadMbps, 0);
    EXPECT_EQ(outcome.Value.UploadMbps, 0);
  }
}

}  // namespace
}  // namespace quorvane::diagnostics
