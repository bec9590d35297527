/*
 * Drives uploadWith against a local HTTP server that plays back scripted answers, then compares
 * what the server received with what the caller got back. The upload helper passes callbacks that
 * record notices and pauses instead of sleeping, so the retry tests run without the real delays.
 * The server's handler and the test body share the list of received requests, which a mutex
 * guards. The tests cover accepted and rejected answers, the retry timing, the exact request sent,
 * and failures that come before any answer.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "platform/json/json.hpp"
#include "report/json_fields.hpp"
#include "report/uploader.hpp"
#include "support/http_server.hpp"

namespace quorvane::report {
namespace {

using namespace std::chrono_literals;

struct Received {
  std::string path;
  std::string body;
  std::string contentType;
  std::string authorization;
  std::string version;
};

// A central server whose answers come from a script, one per attempt (the last repeats).
class CentralServer {
 public:
  struct Answer {
    int status;
    std::string body;
  };

  explicit CentralServer(std::vector<Answer> script)
      : script_(std::move(script)), server_([this](httplib::Server& s) {
          // Any path is accepted, so an unexpected one such as "//report" is recorded for the test
          // to check instead of getting a 404.
          s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu_);
            received_.push_back({req.path, req.body, req.get_header_value("Content-Type"),
                                 req.get_header_value("Authorization"), req.get_header_value("X-Client-Version")});
            // The request is stored first, so the size is at least 1 here. With two answers, the
            // third request gives min(3, 2) - 1 = 1, the last answer again. The script must not be
            // empty, as the index would wrap below zero.
            const Answer& a = script_[std::min(received_.size(), script_.size()) - 1];
            res.status = a.status;
            res.set_content(a.body, "application/json");
          });
        }) {}

  std::string URL() const { return server_.URL(); }
  // Returns a copy made under the lock, so callers can read it while the server is still running.
  std::vector<Received> received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  std::vector<Answer> script_;
  std::mutex mu_;
  std::vector<Received> received_;
  // Declared last so that it is built after the script, mutex and list its handler uses, and
  // destroyed before them.
  quorvane::testing::HTTPServer server_;
};

struct Attempts {
  common::Result<APIResponse> result;
  std::vector<std::string> notices;
  std::vector<std::chrono::nanoseconds> pauses;
};

AnalyzedReport sampleReport() {
  AnalyzedReport report;
  report.Report.ID = "0123456789abcdef0123456789abcdef";
  report.Report.ExecutionScore = "8/8";
  // The &, < and > are there for the test that checks how the body escapes them.
  report.Report.AppHealth.emplace().emplace_back().URL = "https://a.example/?x=1&y=<2>";
  return report;
}

Attempts upload(const std::string& baseURL, const AnalyzedReport& report = sampleReport()) {
  Attempts out;
  out.result = uploadWith(
      baseURL, "chave-secreta", "1.2.3", 0, [&](const std::string& n) { out.notices.push_back(n); }, report,
      [&](std::chrono::nanoseconds pause) { out.pauses.push_back(pause); });
  return out;
}

TEST(Upload, ServerAnswers) {
  struct Case {
    std::string name;
    std::vector<CentralServer::Answer> script;
    std::size_t attempts;
    std::string error;  // empty: success
    APIResponse answer;
  };
  // The 2xx cases end with that answer, even when it says success false, and a plain text body
  // becomes the message of a successful result. The other statuses are retried, 400 and 404
  // included, and the final error quotes the JSON message or else the raw body.
  const std::vector<Case> cases = {
      {"201 with JSON",
       {{201, R"({"success":true,"message":"ok","report_id":"r1","public_id":"x"})"}},
       1,
       "",
       {true, "ok", "r1", "x"}},
      {"2xx JSON saying no is still accepted",
       {{200, R"({"success":false,"message":"hm"})"}},
       1,
       "",
       {false, "hm", "", ""}},
      {"200 not JSON", {{200, "aceito, obrigado"}}, 1, "", {true, "aceito, obrigado", "", ""}},
      {"busy then accepted", {{503, ""}, {201, R"({"success":true,"message":"ok"})"}}, 2, "", {true, "ok", "", ""}},
      {"400 every time",
       {{400, R"({"success":false,"message":"inválido"})"}},
       4,
       "falha após 4 tentativas. Último erro: envio rejeitado (400): inválido",
       {}},
      {"503 with an empty body",
       {{503, ""}},
       4,
       "falha após 4 tentativas. Último erro: servidor ocupado ou instável (503): ",
       {}},
      {"429 with a text body",
       {{429, "devagar"}},
       4,
       "falha após 4 tentativas. Último erro: servidor ocupado ou instável (429): devagar",
       {}},
      {"404 not JSON",
       {{404, "não existe"}},
       4,
       "falha após 4 tentativas. Último erro: envio rejeitado (404): não existe",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CentralServer server(c.script);
    Attempts out = upload(server.URL());
    EXPECT_EQ(server.received().size(), c.attempts);
    // No notice or pause follows the last attempt: four failures give three of each.
    EXPECT_EQ(out.notices.size(), c.attempts - 1);
    EXPECT_EQ(out.pauses.size(), c.attempts - 1);
    if (c.error.empty()) {
      // Ends the test before Value is read from a failed result.
      ASSERT_FALSE(out.result.Err) << out.result.Err.Message();
      EXPECT_EQ(out.result.Value.Success, c.answer.Success);
      EXPECT_EQ(out.result.Value.Message, c.answer.Message);
      EXPECT_EQ(out.result.Value.ReportID, c.answer.ReportID);
      EXPECT_EQ(out.result.Value.PublicID, c.answer.PublicID);
    } else {
      EXPECT_EQ(out.result.Err.Message(), c.error);
    }
  }
}

TEST(Upload, RetryNoticesDoubleThePause) {
  CentralServer server({{400, R"({"message":"inválido"})"}});
  Attempts out = upload(server.URL());
  // Each pause is twice the one before, and none follows the fourth failure.
  EXPECT_EQ(out.pauses, (std::vector<std::chrono::nanoseconds>{1s, 2s, 4s}));
  ASSERT_EQ(out.notices.size(), 3u);
  EXPECT_EQ(out.notices[0], "Falha no envio (Tentativa 1/4): envio rejeitado (400): inválido. Retentando em 1s...");
  EXPECT_EQ(out.notices[1], "Falha no envio (Tentativa 2/4): envio rejeitado (400): inválido. Retentando em 2s...");
  EXPECT_EQ(out.notices[2], "Falha no envio (Tentativa 3/4): envio rejeitado (400): inválido. Retentando em 4s...");
}

TEST(Upload, SendsTheCompactReportWithItsHeaders) {
  CentralServer server({{201, R"({"success":true,"message":"ok"})"}});
  const AnalyzedReport report = sampleReport();
  ASSERT_FALSE(upload(server.URL(), report).result.Err);
  const std::vector<Received> got = server.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/report");
  EXPECT_EQ(got[0].contentType, "application/json");
  EXPECT_EQ(got[0].authorization, "Bearer chave-secreta");
  EXPECT_EQ(got[0].version, "1.2.3");
  // The wanted body comes from the encoder itself, so a change in its escaping could pass here;
  // the next check pins the escaped form literally.
  EXPECT_EQ(got[0].body, json::Encode(report, json::Form::Compact).Value);
  EXPECT_NE(got[0].body.find(R"("URL":"https://a.example/?x=1\u0026y=\u003c2\u003e")"), std::string::npos);
}

// The base URL and "/report" are joined as they stand, without collapsing the slashes.
TEST(Upload, BaseURLEndingInSlashGivesADoubleSlash) {
  CentralServer server({{201, R"({"success":true,"message":"ok"})"}});
  ASSERT_FALSE(upload(server.URL() + "/").result.Err);
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].path, "//report");
}

TEST(Upload, FailuresBeforeAnyAnswer) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort());
  Attempts out = upload(refused);
  // A refused connection is retried just like a bad status.
  EXPECT_EQ(out.notices.size(), 3u);
  EXPECT_TRUE(out.result.Err.Message().starts_with("falha após 4 tentativas. Último erro: erro de conexão: Post \"" +
                                                   refused + "/report\": "))
      << out.result.Err.Message();

  // The space in the host keeps the request from being built, and the wanted message shows that
  // this failure also goes through the four attempts.
  out = upload("http://exa mple/");
  EXPECT_TRUE(out.result.Err.Message().starts_with("falha após 4 tentativas. Último erro: erro ao criar requisição: "))
      << out.result.Err.Message();

  AnalyzedReport unencodable = sampleReport();
  // JSON has no form for NaN, so encoding fails before the first attempt: there are no notices,
  // and the error does not speak of attempts.
  unencodable.Report.SysMetrics.CPUUsagePercent = std::numeric_limits<double>::quiet_NaN();
  out = upload(refused, unencodable);
  EXPECT_TRUE(out.notices.empty());
  EXPECT_TRUE(out.result.Err.Message().starts_with("falha ao converter relatório para JSON: "))
      << out.result.Err.Message();
}

TEST(Upload, TheKeyNeverAppearsInErrorsOrNotices) {
  // The repeated 401 makes every attempt fail, so the key is looked for in the final error and in
  // the retry notices.
  CentralServer server({{401, R"({"message":"chave inválida"})"}});
  Attempts out = upload(server.URL());
  EXPECT_EQ(out.result.Err.Message().find("chave-secreta"), std::string::npos);
  for (const std::string& n : out.notices) EXPECT_EQ(n.find("chave-secreta"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::report
