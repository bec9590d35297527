#include <gtest/gtest.h>

#include "busy_log.hpp"
#include "speed_server.hpp"
#include "support/sanitizers.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPause = 20ms;  // waits of 20, 40, 80 and 160 ms before jitter

using Phase = PhaseRate (*)(const platform::http::Client&, const std::string&, const SpeedTestConfig&,
                            std::chrono::nanoseconds, LoadWatch*);

struct PhaseCase {
  std::string name;
  Phase measure;
  std::string method;
  std::string phase;
};

const std::vector<PhaseCase> kPhases = {
    {"download", measureDownload, "GET", "download"},
    {"upload", measureUpload, "POST", "upload"},
};

SpeedTestConfig shortPhases(const std::string& baseURL) {
  return {.BaseURL = baseURL,
          .SessionID = "s",
          .PingDuration = 0s,
          .DownloadDuration = testing::SanitizerTime(300ms),
          .UploadDuration = testing::SanitizerTime(300ms),
          .APIKey = "k"};
}

TEST(RetryRule, FourBusyAnswersEndThePhaseWithZero) {
  for (const PhaseCase& p : kPhases) {
    SCOPED_TRACE(p.name);
    testing::SpeedServer server;
    server.BusyAnswers = 100;
    SpeedTestConfig config = shortPhases(server.URL());
    config.DownloadDuration = 5s;  // the waits, not the deadline, end it (the upload's deadline is 5 s later)
    const platform::http::Client client({.Timeout = 10s});
    ::testing::internal::CaptureStderr();
    const auto started = Clock::now();
    const PhaseRate outcome =
        p.measure(client, server.URL() + "/api/v1/speedtest?phase=" + p.phase, config, kPause, nullptr);
    const auto elapsed = Clock::now() - started;
    const std::string log = ::testing::internal::GetCapturedStderr();

    // A refused exchange counts nothing, upload included: no answer says what arrived.
    EXPECT_EQ(outcome.Mbps, 0);
    EXPECT_EQ(outcome.Failure, "servidor continua ocupado após 4 tentativas (HTTP 429)");
    EXPECT_EQ(server.RequestsTo("/api/v1/speedtest").size(), 4u);
    // The fourth answer is waited out too: 20 + 40 + 80 + 160 ms at least, well short of 25 % more
    // plus the exchanges.
    EXPECT_GE(elapsed, 300ms);
    // Each wait doubles the one before, with up to a quarter more at random.
    const std::vector<double> waits = testing::AnnouncedWaitsMs(log);
    ASSERT_EQ(waits.size(), 4u) << log;
    for (std::size_t i = 0; i < waits.size(); ++i) {
      const double base = 20.0 * (1 << i);
      EXPECT_GE(waits[i], base) << log;
      EXPECT_LT(waits[i], base * 1.25) << log;
    }
    EXPECT_NE(log.find("ms antes de tentar novamente.\n"), std::string::npos) << log;
    if (p.method == "POST") {
      EXPECT_NE(log.find("Upload error: servidor continua ocupado após 4 tentativas (HTTP 429)"), std::string::npos)
          << log;
    }
  }
}

TEST(RetryRule, DownloadDeadlineShorterThanTheWaitEndsThePhase) {
  testing::SpeedServer server;
  server.BusyAnswers = 100;
  SpeedTestConfig config = shortPhases(server.URL());
  // Long enough for the first attempt to reach the server in this build.
  config.DownloadDuration = testing::SanitizerTime(200ms);
  const platform::http::Client client({.Timeout = 20s});
  ::testing::internal::CaptureStderr();
  const auto started = Clock::now();
  const PhaseRate outcome = measureDownload(client, server.URL() + "/api/v1/speedtest?phase=download", config, 10s);
  const auto elapsed = Clock::now() - started;
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::BusyNotices(log), 1) << log;
  EXPECT_EQ(outcome.Mbps, 0);
  // The deadline ended it, but the server's refusal is what the phase met.
  EXPECT_EQ(outcome.Failure, "context deadline exceeded (última resposta HTTP 429)");
  EXPECT_EQ(server.RequestsTo("/api/v1/speedtest").size(), 1u);
  EXPECT_LT(elapsed, 5s);  // the first wait alone is 10 s
}

TEST(RetryRule, BusyThenAnsweringServerIsMeasured) {
  for (const PhaseCase& p : kPhases) {
    SCOPED_TRACE(p.name);
    testing::SpeedServer server;
    server.BusyAnswers = 2;
    const SpeedTestConfig config = shortPhases(server.URL());
    const platform::http::Client client({.Timeout = 10s});
    ::testing::internal::CaptureStderr();
    const PhaseRate outcome =
        p.measure(client, server.URL() + "/api/v1/speedtest?phase=" + p.phase, config, kPause, nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::BusyNotices(log), 2) << log;
    EXPECT_GT(outcome.Mbps, 0);
    EXPECT_EQ(outcome.Failure, "") << "a busy answer that was retried is not the phase's failure";
    EXPECT_EQ(server.RequestsTo("/api/v1/speedtest").size(), 3u);
  }
}

}  // namespace
}  // namespace quorvane::velocimetro
