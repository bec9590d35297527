#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/file.hpp"
#include "platform/http/http.hpp"
#include "support/forward_proxy.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"
#include "support/scripted_server.hpp"
#include "support/tls_server.hpp"

namespace quorvane::platform::http {
namespace {

using namespace std::chrono_literals;
using quorvane::testing::ForwardProxy;

std::string portOf(const std::string& url) { return url.substr(url.rfind(':') + 1); }

// A client given a proxy sends every exchange through it: https through a CONNECT tunnel, plain
// http as a request for the absolute URI, whatever no_proxy says. The credentials in the proxy's
// address are the proxy's, never the server's.
TEST(ClientThroughProxy, TunnelsHTTPSAndForwardsHTTP) {
  const quorvane::testing::HTTPServer server([](httplib::Server& s) {
    s.Get("/ola", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.has_header("Proxy-Authorization") ? "credenciais vazaram" : "olá", "text/plain");
    });
  });
  const quorvane::testing::TLSAnsweringServer tls(
      "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nseguro");
  ForwardProxy proxy;
  ::setenv("no_proxy", "*", 1);

  const struct {
    std::string url;
    std::string wantBody;
    std::string wantRequestLine;
  } cases[] = {
      {server.URL() + "/ola", "olá", "GET " + server.URL() + "/ola HTTP/1.1"},
      {tls.URL() + "/", "seguro", "CONNECT 127.0.0.1:" + portOf(tls.URL()) + " HTTP/1.1"},
  };
  const std::string withCredentials = "http://user:secret@127.0.0.1:" + std::to_string(proxy.Port());
  const Client client({.Timeout = quorvane::testing::SanitizerTime(5s), .KeepAlive = false, .Proxy = withCredentials});
  for (const auto& c : cases) {
    const auto [response, err] = client.Get(c.url);
    ASSERT_FALSE(err) << c.url << ": " << err.Message();
    EXPECT_EQ(response.StatusCode, 200) << c.url;
    EXPECT_EQ(response.Body, c.wantBody) << c.url;
  }
  ::unsetenv("no_proxy");
  EXPECT_EQ(proxy.RequestLines(), (std::vector<std::string>{cases[0].wantRequestLine, cases[1].wantRequestLine}));
}

// The test proxy stays on this machine: a host other than loopback gets 502 without a connection
// attempt, unless the proxy was given its one upstream. Its names table is all it resolves, and an
// address the table gives is held to the same rule.
TEST(ForwardProxy, ReachesLoopbackOrItsUpstreamOnly) {
  const quorvane::testing::HTTPServer server([](httplib::Server& s) {
    s.Get("/ola", [](const httplib::Request&, httplib::Response& res) { res.set_content("olá", "text/plain"); });
  });
  ForwardProxy loopbackOnly;
  ForwardProxy withUpstream(server.Port());
  const ForwardProxy withNames(quorvane::testing::ProxySettings{
      .Hosts = {{"servico.quorvane.invalid", "127.0.0.1"}, {"fora.quorvane.invalid", "192.0.2.1"}}});
  const std::string port = ":" + std::to_string(server.Port());

  const struct {
    const ForwardProxy& proxy;
    std::string url;
    int wantStatus;
  } cases[] = {
      {loopbackOnly, "http://192.0.2.1/ola", 502},
      {loopbackOnly, "http://servico.quorvane.invalid/ola", 502},
      {loopbackOnly, "http://localhost:" + std::to_string(server.Port()) + "/ola", 200},
      {withUpstream, "http://servico.quorvane.invalid/ola", 200},
      {withUpstream, "http://192.0.2.1:81/ola", 200},
      {withNames, "http://servico.quorvane.invalid" + port + "/ola", 200},
      {withNames, "http://fora.quorvane.invalid" + port + "/ola", 502},
      {withNames, "http://outro.quorvane.invalid" + port + "/ola", 502},
  };
  for (const auto& c : cases) {
    const Client client({.Timeout = quorvane::testing::SanitizerTime(5s), .KeepAlive = false, .Proxy = c.proxy.URL()});
    const auto [response, err] = client.Get(c.url);
    EXPECT_EQ(response.StatusCode, c.wantStatus) << c.url << ": " << err.Message();
  }
}

TEST(ForwardProxy, HoldsEachConnectionToItsLimits) {
  constexpr std::size_t kByteLimit = 64 << 10;
  const auto timeLimit = quorvane::testing::SanitizerTime(300ms);
  const quorvane::testing::ScriptedServer endless({{0ms, "HTTP/1.1 200 OK\r\n\r\n"}, {0ms, std::string(4096, 'x')}},
                                                  quorvane::testing::ScriptEnd::RepeatLast);
  const quorvane::testing::ScriptedServer silent({});
  const int endlessPort = std::stoi(portOf(endless.URL()));
  const int silentPort = std::stoi(portOf(silent.URL()));
  ForwardProxy bytesBound(endlessPort, {.Bytes = kByteLimit});
  ForwardProxy timeBound(silentPort, {.Connection = timeLimit});

  const Client client({.Timeout = quorvane::testing::SanitizerTime(5s), .KeepAlive = false, .Proxy = bytesBound.URL()});
  const auto [endlessResponse, endlessErr] =
      client.Do(Request{.URL = "http://servico.quorvane.invalid/"}, [](std::string_view) { return true; });
  EXPECT_EQ(endlessResponse.StatusCode, 200) << endlessErr.Message();
  EXPECT_LE(endlessResponse.BodyBytes, static_cast<std::int64_t>(kByteLimit + (16 << 10)));

  const auto start = std::chrono::steady_clock::now();
  const auto [silentResponse, silentErr] =
      Client({.Timeout = quorvane::testing::SanitizerTime(5s), .KeepAlive = false, .Proxy = timeBound.URL()})
          .Get("http://servico.quorvane.invalid/");
  EXPECT_TRUE(silentErr);
  EXPECT_EQ(silentResponse.StatusCode, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, quorvane::testing::SanitizerTime(3s));
}

// Past its number of connections, a client waits until one of those served ends.
TEST(ForwardProxy, ServesItsNumberOfConnectionsAtOnce) {
  const quorvane::testing::HTTPServer server([](httplib::Server& s) {
    s.Get("/ola", [](const httplib::Request&, httplib::Response& res) { res.set_content("olá", "text/plain"); });
  });
  const auto timeLimit = quorvane::testing::SanitizerTime(300ms);
  ForwardProxy oneAtATime(server.Port(), {.Connection = timeLimit, .Connections = 1});

  // A connection that never sends its request holds the one place until its time is up.
  const auto start = std::chrono::steady_clock::now();
  const common::UniqueFd held(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(oneAtATime.Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(held.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const auto [response, err] =
      Client({.Timeout = quorvane::testing::SanitizerTime(5s), .KeepAlive = false, .Proxy = oneAtATime.URL()})
          .Get("http://servico.quorvane.invalid/ola");
  EXPECT_EQ(response.StatusCode, 200) << err.Message();
  EXPECT_GE(std::chrono::steady_clock::now() - start, timeLimit);
}

}  // namespace
}  // namespace quorvane::platform::http
