/*
 * Sets up one misbehaving peer for each way an exchange can fail and checks that the client
 * reports the matching FailureCause. All peers start first, then a table pairs each URL with a
 * time limit and the expected cause, and one client walks through it. The cause comes back in the
 * response, beside the error.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/http/http.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"
#include "support/scripted_server.hpp"
#include "support/tls_server.hpp"

namespace quorvane::platform::http {
namespace {

using namespace std::chrono_literals;
using quorvane::testing::ScriptedServer;
using quorvane::testing::ScriptEnd;
using quorvane::testing::TLSAnsweringServer;

std::string overTLS(const std::string& plainURL) { return "https" + plainURL.substr(4); }

// Each way a real peer fails an exchange gives its own cause, whatever curl's message says.
TEST(FailureCause, NamesWhyAnExchangeFailed) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  const quorvane::testing::HTTPServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  });
  const TLSAnsweringServer trusted(answer);
  const TLSAnsweringServer untrusted(answer, TLSAnsweringServer::Trust::Untrusted);
  // An empty script sends nothing, so how the connection ends is all that tells these three peers
  // apart: left open, reset or closed.
  const ScriptedServer silent({});
  const ScriptedServer resetting({}, ScriptEnd::Reset);
  const ScriptedServer closing({}, ScriptEnd::Close);
  const ScriptedServer plainOnly({{0ms, answer}}, ScriptEnd::Close);
  const std::string refused = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort()) + "/";
  // Long enough for every answer on a loaded machine; the silent peer is given a shorter one.
  const auto limit = quorvane::testing::SanitizerTime(3s);
  // Both silent cases wait this limit out in full, so it is kept short.
  const auto silenceLimit = quorvane::testing::SanitizerTime(300ms);

  // The case with another name takes the trusted server's port, the text after the last colon, and
  // puts it behind "localhost". The certificate is still trusted, and only the name fails to
  // match.
  const struct {
    std::string name;
    std::string url;
    std::chrono::milliseconds limit;
    FailureCause want;
  } cases[] = {
      {"any answer, even an error status", server.URL() + "/", limit, FailureCause::None},
      {"a trusted certificate", trusted.URL() + "/", limit, FailureCause::None},
      {"nobody listens", refused, limit, FailureCause::Refused},
      {"accepts and never answers", silent.URL(), silenceLimit, FailureCause::Timeout},
      {"the TLS handshake never ends", overTLS(silent.URL()), silenceLimit, FailureCause::Timeout},
      {"reset after the request", resetting.URL(), limit, FailureCause::Reset},
      {"reset in the TLS handshake", overTLS(resetting.URL()), limit, FailureCause::Reset},
      {"a self-signed certificate nobody trusts", untrusted.URL() + "/", limit, FailureCause::Certificate},
      {"a certificate for another name", "https://localhost:" + trusted.URL().substr(trusted.URL().rfind(':') + 1),
       limit, FailureCause::Certificate},
      {"plain http where TLS was expected", overTLS(plainOnly.URL()), limit, FailureCause::TLS},
      {"a name that does not resolve", "http://nome-inexistente.quorvane.invalid/", limit, FailureCause::Name},
      {"closed without a word", closing.URL(), limit, FailureCause::Other},
  };
  // Without keep-alive, a case cannot reuse a connection left by an earlier one.
  const Client client({.KeepAlive = false});
  for (const auto& c : cases) {
    // The deadline is a point in time, so it is computed inside the loop. Taken once before it,
    // later cases would start with their time already spent.
    Request request{.URL = c.url, .Deadline = std::chrono::steady_clock::now() + c.limit};
    const auto [response, err] = client.Do(request);
    EXPECT_EQ(response.Failure, c.want) << c.name << ": " << err.Message();
    // An error goes with every cause but None, so a 503 answer counts as a success here.
    EXPECT_EQ(static_cast<bool>(err), c.want != FailureCause::None) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::platform::http
