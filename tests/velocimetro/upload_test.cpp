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

TEST(UploadPhase, LateAnswerDividesByTheUploadDuration) {
  testing::SpeedServer server;
  server.UploadAnswerDelay = 300ms;
  const platform::http::Client client({.Timeout = 10s});
  const double rate = measureUpload(client, server.URL() + "/api/v1/speedtest?phase=upload",
                                    uploadConfig(server.URL(), 400ms), nullptr, 0s);
  ASSERT_GT(server.UploadedBytes(), 0);
  // Every byte the writer handed over reached the server, so the rate is exactly theirs over 0.4 s.
  EXPECT_DOUBLE_EQ(rate, static_cast<double>(server.UploadedBytes()) * 8 / 0.4 / 1e6);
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
        measureUpload(client, c.baseURL + "/api/v1/speedtest?phase=upload", uploadConfig(c.baseURL, 3s), nullptr, 0s);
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
