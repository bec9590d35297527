#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "apphealth/apphealth.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"
#include "support/scripted_server.hpp"
#include "support/tls_server.hpp"

namespace quorvane::apphealth {
namespace {

using namespace std::chrono_literals;

TEST(RunTrace, SendsSessionAndAuthorisationOnlyWhenGiven) {
  std::mutex mutex;
  std::optional<std::string> session;
  std::optional<std::string> authorization;
  testing::HTTPServer server([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      session =
          req.has_header("X-Test-Session-ID") ? std::optional(req.get_header_value("X-Test-Session-ID")) : std::nullopt;
      authorization =
          req.has_header("Authorization") ? std::optional(req.get_header_value("Authorization")) : std::nullopt;
      res.set_content("ok", "text/plain");
    });
  });

  const struct {
    std::string sessionID;
    std::string apiKey;
    std::optional<std::string> wantSession;
    std::optional<std::string> wantAuthorization;
  } cases[] = {
      {"0123456789abcdef0123456789abcdef", "chave-secreta", "0123456789abcdef0123456789abcdef", "Bearer chave-secreta"},
      {"", "", std::nullopt, std::nullopt},
      {"abc", "", "abc", std::nullopt},
      {"", "k", std::nullopt, "Bearer k"},
  };
  for (const auto& c : cases) {
    const auto [trace, facts, err] = RunTrace(server.URL() + "/", 5s, c.sessionID, c.apiKey);
    ASSERT_FALSE(err) << err.Message();
    std::lock_guard lock(mutex);
    EXPECT_EQ(session, c.wantSession) << c.sessionID;
    EXPECT_EQ(authorization, c.wantAuthorization) << c.apiKey;
  }
}

// Where the time goes decides which phase grows: a server that thinks before answering
// shows in server processing, a body that trickles in shows in content transfer.
TEST(RunTrace, AttributesWaitsToTheirPhases) {
  constexpr auto kWait = 400ms;
  testing::HTTPServer server([&](httplib::Server& s) {
    s.Get("/slow-server", [&](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(kWait);
      res.set_content("pronto", "text/plain");
    });
    s.Get("/slow-body", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset > 0) std::this_thread::sleep_for(kWait);
        sink.write("parte ", 6);
        if (offset > 0) sink.done();
        return true;
      });
    });
  });

  const auto [slowServer, slowServerFacts, serverErr] = RunTrace(server.URL() + "/slow-server", 5s, "", "");
  ASSERT_FALSE(serverErr) << serverErr.Message();
  EXPECT_GE(slowServer.ServerProcessing, kWait);
  EXPECT_LT(slowServer.ContentTransfer, kWait);

  const auto [slowBody, slowBodyFacts, bodyErr] = RunTrace(server.URL() + "/slow-body", 5s, "", "");
  ASSERT_FALSE(bodyErr) << bodyErr.Message();
  // The first byte is stamped when the client's thread gets to it, which a busy machine delays by
  // a few milliseconds; the body's end is not, so the wait can show a little short.
  EXPECT_GE(slowBody.ContentTransfer, kWait - 50ms);
  EXPECT_LT(slowBody.ServerProcessing, kWait);

  for (const report::TraceResult& trace : {slowServer, slowBody}) {
    EXPECT_EQ(trace.DNSLookup, 0ns) << "the host is an address";
    EXPECT_EQ(trace.TLSHandshake, 0ns) << "plain http";
    EXPECT_GT(trace.TCPConnection, 0ns);
    EXPECT_GE(trace.TotalDuration, trace.TCPConnection + trace.ServerProcessing + trace.ContentTransfer);
  }
}

TEST(RunTrace, BodyCutByTheTimeLimitStillCountsAsAnAnswer) {
  // Long enough for the first piece to arrive on a loaded machine.
  constexpr auto kLimit = testing::SanitizerTime(1s);
  testing::HTTPServer server([&](httplib::Server& s) {
    s.Get("/stalls", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset > 0) {
          std::this_thread::sleep_for(kLimit + 500ms);
          return false;
        }
        sink.write("começo", 7);
        return true;
      });
    });
  });

  const auto [trace, facts, err] = RunTrace(server.URL() + "/stalls", kLimit, "", "");
  ASSERT_FALSE(err) << err.Message();
  EXPECT_GE(trace.TotalDuration, kLimit);
  EXPECT_GT(trace.ContentTransfer, 0ns);
}

TEST(RunTrace, FailureGivesZeroTimesAndTheClientsMessage) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) + "/";
  const auto [trace, facts, err] = RunTrace(refused, 5s, "sessao", "chave");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("Get \"" + refused + "\": ")) << err.Message();
  EXPECT_EQ(trace.TotalDuration, 0ns);
  EXPECT_EQ(trace.TCPConnection, 0ns);
}

// What the exchange showed is kept as evidence: the answer's status and where a redirect pointed,
// or the phase in which a failed exchange stopped and why.
TEST(RunTrace, KeepsWhatTheExchangeShowed) {
  testing::HTTPServer server([&](httplib::Server& s) {
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    s.Get("/portal", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://login.portal.example:8080/entrar?volta=1", 302);
    });
    s.Get("/local", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/outro", 301); });
    s.Get("/indisponivel", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  });
  // Accepts and never says a word: over https the handshake stalls, over http the answer does.
  const testing::ScriptedServer silent({});
  const std::string silentTLS = "https" + silent.URL().substr(4);
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) + "/";
  const testing::ScriptedServer resetting({}, testing::ScriptEnd::Reset);
  const testing::TLSAnsweringServer untrusted("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                                              testing::TLSAnsweringServer::Trust::Untrusted);

  const struct {
    std::string url;
    int status;
    std::string redirectHost;
    std::string failedPhase;
    std::string failureKind;
    std::string remoteAddress;  // "-": not looked at
  } cases[] = {
      {server.URL() + "/ok", 200, "", "", "", "127.0.0.1"},
      {server.URL() + "/portal", 302, "login.portal.example", "", "", "127.0.0.1"},
      {server.URL() + "/local", 301, "127.0.0.1", "", "", "127.0.0.1"},
      {server.URL() + "/indisponivel", 503, "", "", "", "127.0.0.1"},
      {"http://nome-inexistente.quorvane.invalid/", 0, "", "dns", "name", ""},
      {refused, 0, "", "tcp", "refused", "-"},
      {silentTLS, 0, "", "tls", "timeout", "127.0.0.1"},
      {untrusted.URL() + "/", 0, "", "tls", "certificate", "127.0.0.1"},
      {silent.URL(), 0, "", "ttfb", "timeout", "127.0.0.1"},
      {resetting.URL(), 0, "", "ttfb", "reset", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    const auto [trace, facts, err] = RunTrace(c.url, 1s, "", "");
    EXPECT_EQ(facts.StatusCode, c.status) << c.url;
    EXPECT_EQ(facts.RedirectHost, c.redirectHost) << c.url;
    EXPECT_EQ(facts.FailedPhase, c.failedPhase) << c.url;
    EXPECT_EQ(facts.FailureKind, c.failureKind) << c.url;
    EXPECT_EQ(static_cast<bool>(err), !c.failedPhase.empty()) << c.url;
    if (c.remoteAddress != "-") {
      EXPECT_EQ(facts.RemoteAddress, c.remoteAddress) << c.url;
    }
  }
}

}  // namespace
}  // namespace quorvane::apphealth
