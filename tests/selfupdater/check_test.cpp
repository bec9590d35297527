/*
 * Checks how checkForUpdate turns the answer of a server's /version path into an UpdateCheck. A
 * table of answers is served one by one from a local server, and each result is compared field by
 * field, along with the number of requests made. A second test covers a server that is not there
 * and one that answers too late. Both tests compare errors through expectError, which accepts
 * either a full message or just its start.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "selfupdater/updater.hpp"
#include "support/http_server.hpp"

namespace quorvane::selfupdater {
namespace {

using namespace std::chrono_literals;
using quorvane::testing::HTTPServer;

// A wanted error text; one ending in ": " only has to start the message (the rest comes
// from the transport or the JSON library).
void expectError(const common::Error& err, const std::string& want) {
  // The empty text has to be handled first: it means that no error is wanted.
  if (want.empty()) {
    EXPECT_FALSE(err) << err.Message();
  } else if (want.ends_with(": ")) {
    EXPECT_TRUE(err.Message().starts_with(want)) << err.Message();
  } else {
    EXPECT_EQ(err.Message(), want);
  }
}

TEST(CheckForUpdate, ComparesTheClientWithTheServersVersions) {
  struct Case {
    std::string name;
    std::string current;
    int status;
    std::string body;
    bool available;
    bool mandatory;
    // Holds the server's text unchanged, leading "v" included, even when it cannot be parsed as a
    // version, as with "nova".
    std::string latest;
    std::string err;
    // Only the last two cases set 0: they end before the server is asked, because the client's own
    // version is "dev" or cannot be parsed.
    int requests = 1;
  };
  // An update is available when the client is older than the latest version, and mandatory when it
  // is also below the minimum. A pre-release counts as older than its release, so 1.0.0-beta must
  // update to 1.0.0, while 1.0.0 ignores 1.0.0-beta. Short versions such as "0.9" and "1.1" are
  // accepted. A bad minimum is ignored, but a bad or missing latest version is an error.
  const std::vector<Case> cases = {
      {"same version, no minimum", "1.0.0", 200, R"({"latest_client_version":"1.0.0","min_client_version":""})", false,
       false, "1.0.0", ""},
      {"newer and below the minimum", "1.0.0", 200, R"({"latest_client_version":"1.2.0","min_client_version":"1.1.0"})",
       true, true, "1.2.0", ""},
      {"newer, above the minimum", "1.0.0", 200, R"({"latest_client_version":"1.0.1","min_client_version":"0.9"})",
       true, false, "1.0.1", ""},
      {"latest with a leading v", "1.0.0", 200, R"({"latest_client_version":"v1.0.1"})", true, false, "v1.0.1", ""},
      {"latest is a pre-release of the same version", "1.0.0", 200, R"({"latest_client_version":"1.0.0-beta"})", false,
       false, "1.0.0-beta", ""},
      {"client older than the latest only by a pre-release", "1.0.0-beta", 200,
       R"({"latest_client_version":"1.0.0","min_client_version":"1.0.0"})", true, true, "1.0.0", ""},
      {"older server version", "2.0.0", 200, R"({"latest_client_version":"1.9.9","min_client_version":"1.0"})", false,
       false, "1.9.9", ""},
      {"minimum that is not a version is ignored", "1.0.0", 200,
       R"({"latest_client_version":"1.0.1","min_client_version":"abc"})", true, false, "1.0.1", ""},
      {"keys in other letter case and extra members", "1.0.0", 200,
       R"({"Latest_Client_Version":"1.1","MIN_CLIENT_VERSION":"1.1","notes":[1,2]})", true, true, "1.1", ""},
      {"latest missing", "1.0.0", 200, R"({"min_client_version":"1.1.0"})", false, false, "",
       R"(falha ao analisar a versão do servidor: versão inválida: "")"},
      {"latest empty", "1.0.0", 200, R"({"latest_client_version":""})", false, false, "",
       R"(falha ao analisar a versão do servidor: versão inválida: "")"},
      {"latest not a version", "1.0.0", 200, R"({"latest_client_version":"nova"})", false, false, "nova",
       R"(falha ao analisar a versão do servidor: versão inválida: "nova")"},
      {"answer is JSON null", "1.0.0", 200, "null", false, false, "",
       R"(falha ao analisar a versão do servidor: versão inválida: "")"},
      {"not found", "1.0.0", 404, "not found", false, false, "", "servidor retornou status 404 ao checar a versão"},
      {"server error", "1.0.0", 500, R"({"latest_client_version":"9.0.0"})", false, false, "",
       "servidor retornou status 500 ao checar a versão"},
      {"body not JSON", "1.0.0", 200, "<html>versão 2</html>", false, false, "",
       "falha ao decodificar a resposta de versão: "},
      {"body a JSON list", "1.0.0", 200, R"(["1.0.1"])", false, false, "",
       "falha ao decodificar a resposta de versão: "},
      {"latest of the wrong kind", "1.0.0", 200, R"({"latest_client_version":101})", false, false, "",
       "falha ao decodificar a resposta de versão: "},
      {"development build asks nothing", "dev", 200, R"({"latest_client_version":"9.0.0"})", false, false, "", "", 0},
      {"client version not a version", "1.0.0.x", 200, R"({"latest_client_version":"9.0.0"})", false, false, "",
       R"(falha ao analisar a versão atual do cliente: versão inválida: "1.0.0.x")", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Atomic because the handler counts on a server thread and the test body reads the result.
    std::atomic<int> requests{0};
    HTTPServer server([&](httplib::Server& s) {
      s.Get("/version", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        // The 500 case carries a valid version in its body, yet wants Latest empty: the status is
        // judged before the body is used.
        res.status = c.status;
        res.set_content(c.body, "application/json");
      });
    });

    const UpdateCheck check = checkForUpdate(server.URL(), c.current, 5s);

    EXPECT_EQ(check.Available, c.available);
    EXPECT_EQ(check.Mandatory, c.mandatory);
    EXPECT_EQ(check.Latest, c.latest);
    // The client's version is given back in every case, including those that end in an error.
    EXPECT_EQ(check.Current, c.current);
    expectError(check.Err, c.err);
    EXPECT_EQ(requests.load(), c.requests);
  }
}

TEST(CheckForUpdate, ReportsAServerThatCannotBeAsked) {
  struct Case {
    std::string name;
    std::chrono::milliseconds delay;  // before the server answers; 0 with no server at all
  };
  // The delay of 1500ms is five times the 300ms limit passed below, so the second case times out
  // even on a slow machine.
  const std::vector<Case> cases = {
      {"nothing listening", 0ms},
      {"answer later than the time limit", 1500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort());
    // Stays null in the first case, so nothing answers at the URL. In the second it lives until
    // the end of the loop body, which keeps the handler's reference to c valid.
    std::unique_ptr<HTTPServer> server;
    if (c.delay > 0ms) {
      server = std::make_unique<HTTPServer>([&](httplib::Server& s) {
        s.Get("/version", [&](const httplib::Request&, httplib::Response& res) {
          std::this_thread::sleep_for(c.delay);
          res.set_content(R"({"latest_client_version":"9.0.0"})", "application/json");
        });
      });
      // Replaces the unused address, so the error text checked at the end names the server that
      // was really asked.
      url = server->URL();
    }

    const UpdateCheck check = checkForUpdate(url, "1.0.0", 300ms);

    EXPECT_FALSE(check.Available);
    EXPECT_FALSE(check.Mandatory);
    // The late answer names 9.0.0, but nothing from it may reach the result.
    EXPECT_EQ(check.Latest, "");
    EXPECT_EQ(check.Current, "1.0.0");
    // Both cases share this start; what follows it depends on whether the connection failed or the
    // time ran out.
    expectError(check.Err, "não foi possível consultar a versão do servidor: Get \"" + url + "/version\": ");
  }
}

}  // namespace
}  // namespace quorvane::selfupdater
