/*
 * Runs the client against a local server and checks what comes back: a response even for a status
 * such as 404, an error for an exchange that failed. The fixture's server_ echoes headers and
 * bodies so that tests can see what was sent, and its /slow handler waits on the shared release_
 * flag. The tests without the fixture cover requests that fail before or while connecting.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/http.hpp"
#include "support/http_server.hpp"

namespace quorvane::platform::http {
namespace {

using namespace std::chrono_literals;
using quorvane::testing::HTTPServer;

// Searching backwards from position 0 can match only at the start, so a prefix found later in the
// text does not count.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class HTTPClientTest : public ::testing::Test {
 protected:
  ~HTTPClientTest() override { release_ = true; }

  // Set before the server stops, so that a handler still waiting lets go.
  std::atomic<bool> release_{false};
  // Declared after release_, which the /slow handler reads: members are destroyed in reverse
  // order, so the flag outlives the server.
  HTTPServer server_{[this](httplib::Server& s) {
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("olá mundo", "text/plain"); });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("não há", "text/plain");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    s.Get("/echo-headers", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("X-Test-Session-ID") + "|" + req.get_header_value("Connection"),
                      "text/plain");
    });
    s.Post("/echo-post", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      // The bars keep the fields apart, so a header that was not sent shows as an empty field.
      res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("Authorization") + "|" +
                          req.get_header_value("Expect") + "|" + req.body,
                      "text/plain");
    });
    s.Post("/post-moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok", 302); });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // The 5 s cap ends the wait even if release_ is never set.
      const auto until = std::chrono::steady_clock::now() + 5s;
      while (!release_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      res.set_content("tarde", "text/plain");
    });
  }};
};

TEST_F(HTTPClientTest, AnswersAreResponsesWhateverTheirStatus) {
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"/ok", 200, "olá mundo"},
      {"/missing", 404, "não há"},
      {"/moved", 200, "olá mundo"},
  };
  Client client({.Timeout = 5s});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto [response, err] = client.Get(server_.URL() + c.path);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(response.StatusCode, c.status);
    EXPECT_EQ(response.Body, c.body);
  }
}

TEST_F(HTTPClientTest, RedirectPolicy) {
  // With redirects off, the 302 itself is the answer and its target is not fetched.
  Client noRedirects({.Timeout = 5s, .FollowRedirects = false});
  auto [moved, err] = noRedirects.Get(server_.URL() + "/moved");
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(moved.StatusCode, 302);

  const std::string loop = server_.URL() + "/loop";
  // /loop redirects to itself, so the client has to give up with an error instead of following for
  // ever.
  auto [response, loopErr] = Client({.Timeout = 5s}).Get(loop);
  ASSERT_TRUE(loopErr);
  EXPECT_TRUE(startsWith(loopErr.Message(), "Get \"" + loop + "\": ")) << loopErr.Message();
  EXPECT_NE(loopErr.Message().find("10"), std::string::npos) << loopErr.Message();

  // Only the redirect is held to https: the first address may be anything.
  const std::string toPlainHTTP = server_.URL() + "/moved";
  auto [refused, refusedErr] = Client({.Timeout = 5s, .HTTPSRedirectsOnly = true}).Get(toPlainHTTP);
  ASSERT_TRUE(refusedErr);
  EXPECT_TRUE(startsWith(refusedErr.Message(), "Get \"" + toPlainHTTP + "\": ")) << refusedErr.Message();
  EXPECT_TRUE(refusedErr.Is(common::ErrorKind::Policy)) << refusedErr.Message();
}

TEST_F(HTTPClientTest, SendsTheRequestHeaders) {
  const std::string url = server_.URL() + "/echo-headers";
  Request request{"GET", url, {{"X-Test-Session-ID", "abc123"}}};
  auto [response, err] = Client({.Timeout = 5s}).Do(request);
  ASSERT_FALSE(err) << err.Message();
  // "abc123|" is 7 characters. The Connection value after the bar is left open here, and is fixed
  // to "close" only for the client without keep-alive below.
  EXPECT_EQ(response.Body.substr(0, 7), "abc123|");

  auto [closing, closeErr] = Client({.Timeout = 5s, .KeepAlive = false}).Do(request);
  ASSERT_FALSE(closeErr) << closeErr.Message();
  EXPECT_EQ(closing.Body, "abc123|close");
}

TEST_F(HTTPClientTest, TimeLimitCoversTheWholeExchange) {
  const std::string url = server_.URL() + "/slow";
  // The limit of 300 ms is far below the handler's 5 s, so the client has to end the wait. The
  // lower bound of 290 ms allows for clock rounding, and the upper bound of 2 s shows that the
  // answer was not waited for.
  Client client({.Timeout = 300ms});
  const auto start = std::chrono::steady_clock::now();
  auto [response, err] = client.Get(url);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(err);
  EXPECT_TRUE(startsWith(err.Message(), "Get \"" + url + "\": ")) << err.Message();
  EXPECT_NE(err.Message().find("timed out"), std::string::npos) << err.Message();
  EXPECT_TRUE(err.Is(common::ErrorKind::Timeout));
  // Wrapping adds context to an error but must keep its kind, since callers test for Timeout after
  // wrapping.
  EXPECT_TRUE(common::Wrap(err, "contexto").Is(common::ErrorKind::Timeout));
  EXPECT_GE(elapsed, 290ms);
  EXPECT_LT(elapsed, 2s);
}

TEST_F(HTTPClientTest, PostSendsItsBodyAndHeaders) {
  Client client({.Timeout = 5s});
  // The body holds a NUL, so its length is given: 7 bytes of JSON, the NUL and "fim" make 11.
  // Without the length the string would end at the NUL.
  Request request{"POST",
                  server_.URL() + "/echo-post",
                  {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}},
                  std::string("{\"a\":1}\0fim", 11)};
  auto [response, err] = client.Do(request);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(response.StatusCode, 201);
  // The empty field between the two bars shows that no Expect header was sent. The length is 16 +
  // 1 + 8 + 2 + 11 = 38, so the check covers the bytes after the NUL too.
  EXPECT_EQ(response.Body, std::string("application/json|Bearer k||{\"a\":1}\0fim", 38));

  // A 302 answer to a POST is followed with a GET, as browsers and the usual clients do.
  auto [redirected, redirectErr] = client.Do(Request{"POST", server_.URL() + "/post-moved", {}, "x"});
  ASSERT_FALSE(redirectErr) << redirectErr.Message();
  EXPECT_EQ(redirected.Body, "olá mundo");
}

TEST_F(HTTPClientTest, OptionCurlRefusesStopsTheExchangeBeforeSending) {
  // curl refuses option texts longer than 8,000,000 bytes: unchecked, the method would be
  // dropped and a GET sent in its place.
  const std::string method(8'000'001, 'X');
  auto [response, err] = Client({.Timeout = 5s}).Do(Request{method, server_.URL() + "/ok"});
  ASSERT_TRUE(err);
  // Only the tail is printed on failure, as a message that quotes the method runs past 8 million
  // characters.
  EXPECT_TRUE(err.Is(common::ErrorKind::Technical)) << err.Message().substr(8'000'000);
  EXPECT_EQ(response.StatusCode, 0);
  EXPECT_TRUE(response.Body.empty());
}

TEST(HTTPClient, TransportFailuresNameTheMethodAndURL) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort()) + "/x";
  struct Case {
    Request request;
    std::string prefix;
  };
  // The message writes the method with one capital, so GET becomes "Get" and HEAD becomes "Head".
  const std::vector<Case> cases = {
      {{"GET", refused, {}}, "Get \"" + refused + "\": "},
      {{"HEAD", refused, {}}, "Head \"" + refused + "\": "},
      {{"POST", refused, {}}, "Post \"" + refused + "\": "},
  };
  Client client({.Timeout = 5s});
  for (const auto& c : cases) {
    auto [response, err] = client.Do(c.request);
    ASSERT_TRUE(err) << c.request.Method;
    EXPECT_TRUE(startsWith(err.Message(), c.prefix)) << err.Message();
    EXPECT_GT(err.Message().size(), c.prefix.size()) << "the reason follows the URL";
    // A refused connection has the general kind Failure, unlike the Timeout, Policy and Technical
    // errors expected elsewhere.
    EXPECT_EQ(err.Kind(), common::ErrorKind::Failure) << err.Message();
    EXPECT_EQ(response.StatusCode, 0);
  }
}

TEST(HTTPClient, MalformedURLsAreRefusedBeforeSending) {
  // The cases are an empty text, a path without scheme or host, a scheme without a host, a space
  // in the host, and a port above 65535.
  for (const std::string url : {"", "/healthz", "http://", "http://exa mple.com/", "http://127.0.0.1:99999/"}) {
    SCOPED_TRACE(url);
    auto [request, buildErr] = NewRequest("GET", url);
    ASSERT_TRUE(buildErr);
    EXPECT_TRUE(startsWith(buildErr.Message(), "parse \"" + url + "\": ")) << buildErr.Message();
    EXPECT_TRUE(buildErr.Is(common::ErrorKind::Technical));
    auto [response, err] = Client().Get(url);
    // Get must report the same text as NewRequest, so the "parse" prefix stays and no "Get" prefix
    // is put before it.
    EXPECT_EQ(err.Message(), buildErr.Message());
    EXPECT_TRUE(err.Is(common::ErrorKind::Technical));
  }
  auto [request, err] = NewRequest("GET", "https://api.kavrelo.example/healthz");
  EXPECT_FALSE(err);
  EXPECT_EQ(request.URL, "https://api.kavrelo.example/healthz");
}

TEST(HTTPClient, OnlyHTTPAndHTTPSAreSpoken) {
  // This URL is well formed, so the refusal carries the "Get" prefix of an exchange, not the
  // "parse" prefix of a malformed address.
  auto [response, err] = Client({.Timeout = 5s}).Get("file:///etc/passwd");
  ASSERT_TRUE(err);
  EXPECT_TRUE(startsWith(err.Message(), "Get \"file:///etc/passwd\": ")) << err.Message();
  EXPECT_TRUE(err.Is(common::ErrorKind::Technical)) << err.Message();
  EXPECT_TRUE(response.Body.empty());
}

}  // namespace
}  // namespace quorvane::platform::http
