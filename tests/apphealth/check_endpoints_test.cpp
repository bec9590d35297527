#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apphealth/apphealth.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::apphealth {
namespace {

using namespace std::chrono_literals;

bool allTimesZero(const report::EndpointResult& r) {
  return r.TotalTime == 0ns && r.DNSLookup == 0ns && r.TCPConnection == 0ns && r.TLSHandshake == 0ns &&
         r.ServerProcessing == 0ns && r.ContentTransfer == 0ns;
}

TEST(CheckEndpoints, ReportsEveryKindOfEndpoint) {
  // Generous, so that a loaded machine still answers in time; the slow path outlasts it.
  constexpr auto kTimeout = testing::SanitizerTime(2s);
  std::atomic<int> redirectTargetHits = 0;
  testing::HTTPServer server([&](httplib::Server& s) {
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    s.Get("/falha", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("erro interno", "text/plain");
    });
    s.Get("/movido", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/destino", 301); });
    s.Get("/destino", [&](const httplib::Request&, httplib::Response& res) {
      ++redirectTargetHits;
      res.set_content("destino", "text/plain");
    });
    s.Get("/lento", [&](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(kTimeout + 1s);
      res.set_content("tarde demais", "text/plain");
    });
  });
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) + "/";
  const std::string unresolvable = "http://dominio-inexistente.quorvane.invalid/";

  const struct {
    config::QuickCheckEntry endpoint;
    std::string status;
    std::string errorPart;  // empty: no error expected
    std::string failureKind;
  } cases[] = {
      {{server.URL() + "/ok"}, "200 OK", "", ""},
      {{server.URL() + "/falha"}, "200 OK", "", ""},
      {{server.URL() + "/movido"}, "200 OK", "", ""},
      {{server.URL() + "/lento"}, "DOWN", "timed out", "timeout"},
      {{refused}, "DOWN", "Get \"" + refused + "\": ", "refused"},
      {{unresolvable, true}, "DOWN", "resolve", "name"},
  };
  std::vector<config::QuickCheckEntry> endpoints;
  for (const auto& c : cases) endpoints.push_back(c.endpoint);

  const auto [results, err] = CheckEndpoints(endpoints, kTimeout);
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(results.size(), std::size(cases));
  std::map<std::string, report::EndpointResult> byURL;
  for (const auto& r : results) byURL[r.URL] = r;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint.URL);
    ASSERT_TRUE(byURL.contains(c.endpoint.URL));
    const report::EndpointResult& r = byURL[c.endpoint.URL];
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(r.IsSanityCheck, c.endpoint.SanityCheck);
    EXPECT_EQ(r.FailureKind, c.failureKind);
    if (c.errorPart.empty()) {
      EXPECT_EQ(r.Error, "");
      EXPECT_EQ(r.DNSLookup, 0ns) << "the host is an address";
      EXPECT_EQ(r.TLSHandshake, 0ns) << "plain http";
      EXPECT_GT(r.TCPConnection, 0ns);
      EXPECT_GT(r.ServerProcessing, 0ns);
      EXPECT_GE(r.TotalTime, r.TCPConnection + r.ServerProcessing);
    } else {
      EXPECT_NE(r.Error.find(c.errorPart), std::string::npos) << r.Error;
      EXPECT_TRUE(allTimesZero(r));
    }
  }
  EXPECT_EQ(redirectTargetHits, 0) << "redirects are answers, not followed";
}

TEST(CheckEndpoints, ListsResultsInCompletionOrder) {
  testing::HTTPServer server([](httplib::Server& s) {
    s.Get("/lento", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(600ms);
      res.set_content("lento", "text/plain");
    });
    s.Get("/rapido", [](const httplib::Request&, httplib::Response& res) { res.set_content("rápido", "text/plain"); });
  });
  const std::vector<config::QuickCheckEntry> endpoints = {
      {server.URL() + "/lento?primeiro"}, {server.URL() + "/rapido"}, {server.URL() + "/lento?terceiro"}};

  const auto [results, err] = CheckEndpoints(endpoints, 5s);
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].URL, server.URL() + "/rapido");
}

TEST(CheckEndpoints, FailsTheWholeStepOnlyForItsOwnFaults) {
  testing::HTTPServer server([](httplib::Server& s) {
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  });
  const std::string malformed = server.URL() + "/com\x01controle";

  const struct {
    std::string name;
    std::vector<config::QuickCheckEntry> endpoints;
    std::string wantPrefix;
    common::ErrorKind wantKind;
  } cases[] = {
      {"empty catalogue", {}, "nenhum endpoint configurado para o teste AppHealth", common::ErrorKind::Failure},
      {"malformed URL among good ones",
       {{server.URL() + "/ok"}, {malformed}, {server.URL() + "/ok?outra"}},
       "TECHNICAL_ERROR: falha ao criar request para " + malformed + ": parse \"",
       common::ErrorKind::Technical},
  };
  for (const auto& c : cases) {
    const auto [results, err] = CheckEndpoints(c.endpoints, 5s);
    ASSERT_TRUE(err) << c.name;
    EXPECT_TRUE(err.Message().starts_with(c.wantPrefix)) << c.name << ": " << err.Message();
    EXPECT_EQ(err.Kind(), c.wantKind) << c.name;
    EXPECT_TRUE(results.empty()) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::apphealth
