#include <gtest/gtest.h>

#include "busy_log.hpp"
#include "speed_server.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {
namespace {

using namespace std::chrono_literals;

// The three members that the address answer fills.
struct Addresses {
  std::string DetectedIP, XForwardedFor, XRealIP;
};

TEST(AddressDetection, ReadsTheAnswerOrWarnsAndLeavesItEmpty) {
  struct Case {
    std::string name;
    std::string body;
    int status;
    int busy;
    Addresses want;
    std::string wantLog;  // "" when nothing may be logged
  };
  const Addresses full{"203.0.113.7", "198.51.100.1", "203.0.113.8"};
  const Addresses onlyDetected{"203.0.113.7", "", ""};
  const Addresses none{"", "", ""};
  const std::vector<Case> cases = {
      {"complete answer", R"({"detected_ip":"203.0.113.7","x_forwarded_for":"198.51.100.1","x_real_ip":"203.0.113.8"})",
       200, 0, full, ""},
      {"missing and unknown keys", R"({"detected_ip":"203.0.113.7","isp":"Operadora"})", 200, 0, onlyDetected, ""},
      {"keys in other letter case", R"({"Detected_IP":"203.0.113.7"})", 200, 0, onlyDetected, ""},
      {"not JSON", "<html>ok</html>", 200, 0, none, "WARN (velocimetro): Erro ao decodificar JSON: "},
      {"wrong kind", R"({"detected_ip":7})", 200, 0, none, "WARN (velocimetro): Erro ao decodificar JSON: "},
      {"status not 200", "{}", 503, 0, none, "WARN (velocimetro): Endpoint público (%URL%) retornou status 503"},
      {"busy until the retries run out", "{}", 200, 10, none,
       "WARN (velocimetro): Falha ao detectar IP (%URL%): servidor continua ocupado após 4 tentativas (HTTP 429)"},
      {"busy once", R"({"detected_ip":"203.0.113.7"})", 200, 1, onlyDetected, "WARN (velocimetro): Recebido HTTP 429."},
  };
  const Tuning fast{.RetryPause = 5ms};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SpeedServer server;
    server.AddressBody = c.body;
    server.AddressStatus = c.status;
    server.BusyAnswers = c.busy;
    ::testing::internal::CaptureStderr();
    const report::NetworkMetadata got = detectAddress(server.URL(), fast);
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(got.DetectedIP, c.want.DetectedIP);
    EXPECT_EQ(got.XForwardedFor, c.want.XForwardedFor);
    EXPECT_EQ(got.XRealIP, c.want.XRealIP);
    EXPECT_EQ(got.ISP, "");
    if (c.wantLog.empty()) {
      EXPECT_EQ(log, "");
    } else {
      std::string wanted = c.wantLog;
      if (const auto at = wanted.find("%URL%"); at != std::string::npos) {
        wanted.replace(at, 5, server.URL() + "/api/v1/whatsmyip");
      }
      EXPECT_NE(log.find(wanted), std::string::npos) << log;
    }
    // Every busy answer is waited out and asked again, four attempts at most.
    EXPECT_EQ(testing::BusyNotices(log), std::min(c.busy, 4)) << log;
    EXPECT_EQ(server.RequestsTo("/api/v1/whatsmyip").size(), static_cast<std::size_t>(std::min(c.busy + 1, 4)));
  }
}

TEST(AddressDetection, PlainRequestToOneSlashedPath) {
  testing::SpeedServer server;
  detectAddress(server.URL() + "//", Tuning{});
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Target, "/api/v1/whatsmyip");
  EXPECT_EQ(seen[0].SessionID, "");
  EXPECT_EQ(seen[0].Authorization, "");
  EXPECT_NE(seen[0].UserAgent.find("Quorvane"), std::string::npos) << seen[0].UserAgent;
}

TEST(AddressDetection, FailedRequestsWarn) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort());
  struct Case {
    std::string baseURL, wantLog;
  };
  const std::vector<Case> cases = {
      {refused, "WARN (velocimetro): Falha ao detectar IP (" + refused + "/api/v1/whatsmyip): Get \""},
      {"http://exa mple", "WARN (velocimetro): Erro ao criar request público: parse \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baseURL);
    ::testing::internal::CaptureStderr();
    const report::NetworkMetadata got = detectAddress(c.baseURL, Tuning{});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got.DetectedIP, "");
    EXPECT_NE(log.find(c.wantLog), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace quorvane::velocimetro
