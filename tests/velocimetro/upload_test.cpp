#include <gtest/gtest.h>

#include "speed_server.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

SpeedTestConfig uploadConfig(const std::string& baseURL, std::chrono::nanoseconds duration) {
  return {.BaseURL = baseURL, .SessionID = "s", .UploadDuration = duration, .APIKey = "k"};
}

TEST(UploadPhase, LateAnswerCountsUntilTheAnswer) {
  testing::SpeedServer server;
  server.UploadAnswerDelay = 300ms;
  const platform::http::Client client({.Timeout = 10s});
  const auto called = Clock::now();
  const double rate =
      measureUpload(client, server.URL() + "/api/v1/speedtest?phase=upload", uploadConfig(server.URL(), 400ms), 0s)
          .Mbps;
  const std::chrono::duration<double> call = Clock::now() - called;
  const std::chrono::duration<double> held = server.UploadHeld();
  ASSERT_GT(server.UploadedBytes(), 0);
  // Every byte sent reached the server, but the answer came 0.3 s after the 0.4 s of body: the
  // rate is theirs over at least the time the server held the request until its answer (about
  // 0.7 s), not over the upload time alone; and over no more than the whole call.
  const double megabits = static_cast<double>(server.UploadedBytes()) * 8 / 1e6;
  EXPECT_GT(rate, 0);
  EXPECT_LE(rate, megabits / held.count());
  EXPECT_GE(rate, megabits / call.count());
  // Whole 64 KiB payloads only.
  EXPECT_EQ(server.UploadedBytes() % (64 * 1024), 0);

  const auto seen = server.RequestsTo("/api/v1/speedtest?phase=upload");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Method, "POST");
  EXPECT_EQ(seen[0].ContentType, "application/octet-stream");
  EXPECT_EQ(seen[0].TransferEncoding, "chunked");
  EXPECT_EQ(seen[0].SessionID, "s");
  EXPECT_EQ(seen[0].Authorization, "Bearer k");
}

TEST(UploadPhase, RateIsWhatAPacedServerRead) {
  // Bytes that wait in socket buffers when the body ends must not count as sent in time, and on a
  // slow link they must drain within the grace the request has after its body.
  struct Case {
    const char* name;
    double mbps;
    std::chrono::milliseconds duration;
  };
  const std::vector<Case> cases = {
      {"1 Mbit/s for 3 s", 1.0, 3000ms},
      {"8 Mbit/s for 3 s", 8.0, 3000ms},
      {"16 Mbit/s for 2 s", 16.0, 2000ms},
      {"4 Mbit/s for 25 s", 4.0, 25000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Pacer pacer(c.mbps * 1e6 / 8);
    testing::SpeedServer server(&pacer);
    // As the suite sizes its client: the phase plus 20 s.
    const platform::http::Client client({.Timeout = c.duration + 20s});
    const auto called = Clock::now();
    const double rate = measureUpload(client, server.URL() + "/api/v1/speedtest?phase=upload",
                                      uploadConfig(server.URL(), c.duration), 0s)
                            .Mbps;
    testing::ExpectPacedRate(pacer, rate, c.mbps, called, Clock::now());
  }
}

TEST(UploadPhase, NoAnswerGivesZeroWithTheError) {
  struct Case {
    const char* name;
    std::chrono::milliseconds stall;
    int busy;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"server never reads", 10000ms, 0, "Upload error: Post "},
      {"server refuses every attempt", 0ms, 100, "Upload error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SpeedServer server;
    server.UploadStall = c.stall;
    server.BusyAnswers = c.busy;
    const platform::http::Client client({.Timeout = 20s});
    ::testing::internal::CaptureStderr();
    const double rate =
        measureUpload(client, server.URL() + "/api/v1/speedtest?phase=upload", uploadConfig(server.URL(), 500ms), 0s)
            .Mbps;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rate, 0);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST(UploadPhase, EndsWithTheExchange) {
  testing::SpeedServer early;
  early.UploadAnswersAtOnce = true;
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort());
  struct Case {
    std::string name, baseURL;
    bool mustLog;
  };
  const std::vector<Case> cases = {
      {"server answers before the time is up", early.URL(), false},
      {"nothing listening", refused, true},
  };
  const platform::http::Client client({.Timeout = 10s});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    const auto started = Clock::now();
    const double rate =
        measureUpload(client, c.baseURL + "/api/v1/speedtest?phase=upload", uploadConfig(c.baseURL, 3s), 0s).Mbps;
    const auto elapsed = Clock::now() - started;
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The writer stops with the exchange instead of waiting for its timer.
    EXPECT_LT(elapsed, 2s);
    EXPECT_GE(rate, 0);
    if (c.mustLog) {
      EXPECT_NE(log.find("Upload error: "), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace quorvane::velocimetro
