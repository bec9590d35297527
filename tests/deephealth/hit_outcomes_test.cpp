#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "deephealth/deephealth.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"
#include "support/scripted_server.hpp"

namespace quorvane::deephealth {
namespace {

using namespace std::chrono_literals;

TEST(DeepHealthHits, RecordWhatEachServiceAnswered) {
  // Generous, so that a loaded machine still answers in time; the slow paths outlast it.
  constexpr auto kTimeout = testing::SanitizerTime(1500ms);
  testing::HTTPServer server([&](httplib::Server& s) {
    // Every endpoint is asked at once through a connection its client keeps open, and the slow
    // ones hold a thread past the client's time-out: a thread for each, so that no request
    // waits for one (behind the default eight, a slowed process's last requests timed out).
    s.new_task_queue = [] { return new httplib::ThreadPool(32); };
    s.Get("/saudavel", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"status":"UP"})", "application/json");
    });
    s.Get("/sem-texto", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("página de manutenção", "text/html");
    });
    s.Get("/ausente", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(R"({"status":"UP"})", "application/json");
    });
    s.Get("/erro", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(R"({"status":"UP"})", "application/json");
    });
    s.Get("/redireciona-ok", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/saudavel"); });
    s.Get("/redireciona-ausente",
          [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ausente", 301); });
    s.Get("/laco", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/laco"); });
    s.Get("/lento", [&](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(kTimeout + 1s);
      res.set_content("tarde", "text/plain");
    });
    s.Get("/corpo-interrompido", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset > 0) {
          std::this_thread::sleep_for(kTimeout + 1s);
          return false;
        }
        sink.write("começo ", 8);
        return true;
      });
    });
  });
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) + "/";
  const std::string unresolvable = "http://servico-inexistente.quorvane.invalid/healthz";

  const struct {
    config::DeepCheckEntry endpoint;
    int status;
    bool bodyMatch;
    bool isUp;
    std::string errorPart;  // the whole error when exact is set
    bool exact;
  } cases[] = {
      {{server.URL() + "/saudavel", "\"UP\"", kTimeout}, 200, true, true, "", true},
      {{server.URL() + "/saudavel?sem-esperado", "", kTimeout}, 200, true, true, "", true},
      {{server.URL() + "/saudavel?maiusculas", "\"up\"", kTimeout},
       200,
       false,
       true,
       "corpo da resposta não contém a string esperada",
       true},
      {{server.URL() + "/sem-texto", "Recuperar senha", kTimeout},
       200,
       false,
       true,
       "corpo da resposta não contém a string esperada",
       true},
      {{server.URL() + "/ausente", "", kTimeout}, 404, false, false, "status code inesperado: 404", true},
      {{server.URL() + "/erro", "UP", kTimeout}, 500, false, false, "status code inesperado: 500", true},
      {{server.URL() + "/redireciona-ok", "UP", kTimeout}, 200, true, true, "", true},
      {{server.URL() + "/redireciona-ausente", "", kTimeout}, 404, false, false, "status code inesperado: 404", true},
      {{server.URL() + "/corpo-interrompido", "fim", kTimeout},
       200,
       false,
       true,
       "falha ao ler o corpo da resposta: Get \"" + server.URL() + "/corpo-interrompido\": ",
       false},
      {{server.URL() + "/laco", "", kTimeout}, 0, false, false, "redirects", false},
      {{server.URL() + "/lento", "", kTimeout}, 0, false, false, "timed out", false},
      {{refused, "", kTimeout}, 0, false, false, "Get \"" + refused + "\": ", false},
      {{unresolvable, "", kTimeout}, 0, false, false, "resolve", false},
  };
  config::DeepCatalogue config{
      .Endpoints = {}, .HitCount = 2, .NumWorkers = static_cast<std::int64_t>(std::size(cases)), .InterHitDelayMs = 1};
  for (const auto& c : cases) config.Endpoints.push_back(c.endpoint);

  const auto [results, err] = deephealth::Run(config);
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(results.size(), std::size(cases));
  std::map<std::string, report::DeepHealthResult> byURL;
  for (const auto& r : results) byURL[r.URL] = r;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint.URL);
    ASSERT_TRUE(byURL.contains(c.endpoint.URL));
    const std::vector<report::DeepHealthHitDetail>& hits = byURL[c.endpoint.URL].Hits;
    ASSERT_EQ(hits.size(), 2u);
    for (const report::DeepHealthHitDetail& hit : hits) {
      EXPECT_EQ(hit.StatusCode, c.status);
      EXPECT_EQ(hit.BodyMatch, c.bodyMatch);
      EXPECT_EQ(hit.IsUp, c.isUp);
      if (c.exact) {
        EXPECT_EQ(hit.Error, c.errorPart);
      } else {
        EXPECT_NE(hit.Error.find(c.errorPart), std::string::npos) << hit.Error;
      }
      EXPECT_FALSE(hit.Timestamp.IsZero());
      EXPECT_GE(hit.ResponseTimeMs, 0);
    }
    EXPECT_LE(hits[0].Timestamp.UnixSeconds() * 1'000'000'000LL + hits[0].Timestamp.Nanos(),
              hits[1].Timestamp.UnixSeconds() * 1'000'000'000LL + hits[1].Timestamp.Nanos());
  }
}

// The response time ends when the answer arrives, or when the exchange gives up: a server
// that thinks is counted, a body that trickles in afterwards is not.
TEST(DeepHealthHits, ResponseTimeEndsWithTheAnswer) {
  constexpr auto kWait = 800ms;
  constexpr auto kLimit = 300ms;
  testing::HTTPServer server([&](httplib::Server& s) {
    s.Get("/pensa", [&](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(kWait);
      res.set_content("pronto", "text/plain");
    });
    s.Get("/goteja", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset > 0) std::this_thread::sleep_for(kWait);
        sink.write("pronto ", 7);
        if (offset > 0) sink.done();
        return true;
      });
    });
  });
  const auto ms = [](std::chrono::milliseconds d) { return d.count(); };
  const struct {
    std::string path;
    std::string expected;
    std::chrono::nanoseconds timeout;
    std::int64_t atLeastMs;
    std::int64_t belowMs;
  } cases[] = {
      {"/pensa", "", 5s, ms(kWait), ms(10 * kWait)},
      {"/pensa?texto", "pronto", 5s, ms(kWait), ms(10 * kWait)},
      {"/goteja", "pronto", 5s, 0, ms(kWait)},
      // The limit's clock starts a moment before curl's own, which measures the time.
      {"/pensa?limite", "", kLimit, ms(kLimit) - 20, ms(kWait)},
  };
  config::DeepCatalogue config{
      .Endpoints = {}, .HitCount = 1, .NumWorkers = static_cast<std::int64_t>(std::size(cases)), .InterHitDelayMs = 1};
  for (const auto& c : cases) config.Endpoints.push_back({server.URL() + c.path, c.expected, c.timeout});

  const auto [results, err] = deephealth::Run(config);
  ASSERT_FALSE(err) << err.Message();
  std::map<std::string, report::DeepHealthHitDetail> byURL;
  for (const auto& r : results) byURL[r.URL] = r.Hits.at(0);
  for (const auto& c : cases) {
    const report::DeepHealthHitDetail& hit = byURL.at(server.URL() + c.path);
    EXPECT_GE(hit.ResponseTimeMs, c.atLeastMs) << c.path << ": " << hit.Error;
    EXPECT_LT(hit.ResponseTimeMs, c.belowMs) << c.path << ": " << hit.Error;
  }
}

// A status that settles the hit is judged at the headers: a slow body behind it is not waited
// for, and the response time ends with the header block, not with the status line.
TEST(DeepHealthHits, StatusIsJudgedAtTheHeaders) {
  // Longer than every hit together takes in this build; the test's end cuts it short.
  constexpr auto kBodyPause = testing::SanitizerTime(3s);
  std::atomic<bool> release{false};
  testing::HTTPServer server([&](httplib::Server& s) {
    for (const int status : {200, 404, 500}) {
      s.Get("/corpo-lento-" + std::to_string(status), [&, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
          const auto until = std::chrono::steady_clock::now() + kBodyPause;
          while (!release && sink.is_writable() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
          sink.write("UP", 2);
          sink.done();
          return true;
        });
      });
    }
  });
  // The status line at once, the rest of the headers 300 ms later.
  testing::ScriptedServer split(
      {{0ms, "HTTP/1.1 200 OK\r\n"}, {300ms, "Content-Length: 2\r\nConnection: close\r\n\r\nUP"}});
  const struct {
    config::DeepCheckEntry endpoint;
    int status;
    bool bodyMatch;
    bool isUp;
    std::string error;
    std::int64_t atLeastMs;
  } cases[] = {
      {{server.URL() + "/corpo-lento-200", "", 10s}, 200, true, true, "", 0},
      {{server.URL() + "/corpo-lento-404", "", 10s}, 404, false, false, "status code inesperado: 404", 0},
      {{server.URL() + "/corpo-lento-500", "UP", 10s}, 500, false, false, "status code inesperado: 500", 0},
      {{split.URL(), "UP", 10s}, 200, true, true, "", 300},
  };
  config::DeepCatalogue config{
      .Endpoints = {}, .HitCount = 1, .NumWorkers = static_cast<std::int64_t>(std::size(cases)), .InterHitDelayMs = 1};
  for (const auto& c : cases) config.Endpoints.push_back(c.endpoint);

  const auto start = std::chrono::steady_clock::now();
  const auto [results, err] = deephealth::Run(config);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  release = true;
  ASSERT_FALSE(err) << err.Message();
  EXPECT_LT(elapsed, kBodyPause) << "no hit waits for a body it does not read";
  std::map<std::string, report::DeepHealthHitDetail> byURL;
  for (const auto& r : results) byURL[r.URL] = r.Hits.at(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint.URL);
    const report::DeepHealthHitDetail& hit = byURL.at(c.endpoint.URL);
    EXPECT_EQ(hit.StatusCode, c.status);
    EXPECT_EQ(hit.BodyMatch, c.bodyMatch);
    EXPECT_EQ(hit.IsUp, c.isUp);
    EXPECT_EQ(hit.Error, c.error);
    EXPECT_GE(hit.ResponseTimeMs, c.atLeastMs);
    EXPECT_LT(std::chrono::milliseconds(hit.ResponseTimeMs), testing::SanitizerTime(2s));
  }
}

}  // namespace
}  // namespace quorvane::deephealth
