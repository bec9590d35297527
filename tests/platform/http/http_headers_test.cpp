// When an answer exists (its final header block complete), and reads that stop early: at the
// headers, or at the end of the first JSON value.

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/http.hpp"
#include "support/http_server.hpp"
#include "support/scripted_server.hpp"

namespace quorvane::platform::http {
namespace {

using namespace std::chrono_literals;

using quorvane::testing::ScriptedServer;
using quorvane::testing::ScriptStep;

// WantHeadersDone and WantTimeout are separate because an exchange can time out after its headers
// arrived. The status is then still reported, together with the error.
struct AnswerCase {
  const char* Name;
  std::vector<ScriptStep> Script;
  int WantStatus;
  bool WantHeadersDone;
  bool WantTimeout;
};

TEST(HTTPHeaderBlockTest, AnAnswerExistsOnlyOnceItsHeaderBlockIsComplete) {
  // A stall after complete headers comes from a Content-Length of 5 with 0 or 2 bytes sent, which
  // leaves the client waiting for the rest. The 100 Continue block is complete too, but it only
  // announces an answer, so the status stays 0.
  const std::vector<AnswerCase> cases = {
      {"status line then stall", {{0ms, "HTTP/1.1 200 OK\r\n"}}, 0, false, true},
      {"part of the headers then stall", {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"}}, 0, false, true},
      {"informational answer then stall", {{0ms, "HTTP/1.1 100 Continue\r\n\r\n"}}, 0, false, true},
      {"headers then stall", {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}}, 200, true, true},
      {"headers of a 404 then stall",
       {{0ms, "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nab"}},
       404,
       true,
       true},
      {"whole answer", {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, 200, true, false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedServer server(c.Script);
    // Each stalled case waits the whole 400 ms, while the whole answer ends as soon as its two
    // body bytes are in.
    auto [response, err] = Client({.Timeout = 400ms}).Do(Request{"GET", server.URL()});
    EXPECT_EQ(response.StatusCode, c.WantStatus);
    EXPECT_EQ(response.HeadersDone, c.WantHeadersDone);
    EXPECT_EQ(static_cast<bool>(err), c.WantTimeout) << err.Message();
    if (c.WantTimeout) {
      EXPECT_TRUE(err.Is(common::ErrorKind::Timeout)) << err.Message();
    }
    if (!c.WantHeadersDone) {
      // Zero marks a phase that was not reached.
      EXPECT_EQ(response.Phases.HeadersDone, 0ns);
    }
  }
}

// curl takes a connection closed inside an HTTP/1.0 header block for the end of the answer; an
// answer cut there is none, whatever its status line said.
TEST(HTTPHeaderBlockTest, AConnectionClosedInsideTheHeaderBlockGivesNoAnswer) {
  for (const std::string cut :
       {"HTTP/1.0 200 OK\r\n", "HTTP/1.0 200 OK\r\nServer: x", "HTTP/1.1 200 OK\r\nServer: x\r\n"}) {
    SCOPED_TRACE(cut);
    // Here testing is quorvane::testing, found from the enclosing namespace before the global one
    // of GoogleTest.
    ScriptedServer server({{0ms, cut}}, testing::ScriptEnd::Close);
    auto [response, err] = Client({.Timeout = 5s}).Do(Request{"GET", server.URL()});
    EXPECT_TRUE(err);
    EXPECT_FALSE(response.HeadersDone);
    // The status stays 0 although the status line had already said 200.
    EXPECT_EQ(response.StatusCode, 0);
  }
}

// curl reads the status line its own way, and what it read decides what it does next: the
// status the caller is asked about is the one the answer ends with.
TEST(HTTPHeaderBlockTest, TheStatusAskedAboutIsTheAnswersOwn) {
  for (const std::string answer :
       {"HTTP/U2 301\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 301 Moved\r\nContent-Length: 2\r\n\r\nok"}) {
    SCOPED_TRACE(answer);
    ScriptedServer server({{0ms, answer}}, testing::ScriptEnd::Close);
    std::vector<int> asked;
    Request request{"GET", server.URL()};
    // The callback declines the body for any status but 200, so for an answer read as 301 the
    // second case's "ok" is not wanted. Each call is recorded to show how often the client asks
    // and with which status.
    request.BodyWanted = [&asked](int status) {
      asked.push_back(status);
      return status == 200;
    };
    auto [response, err] = Client({.Timeout = 5s}).Do(request);
    // If the odd status line gives no answer at all, there is no status to compare.
    if (!response.HeadersDone) continue;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], response.StatusCode);
  }
}

// A header block opens and ends where curl opens and ends it: at a line that begins with "HTTP/"
// in any letter case, and at any line that begins with CR or LF. What follows is the body.
TEST(HTTPHeaderBlockTest, TheBlockIsWhereCurlSeesIt) {
  // In the first answer the line "\rjunk" begins with CR and so ends the block, which leaves
  // "body" as the body. The second begins with a lower-case h and must still open a block.
  for (const std::string answer :
       {"HTTP/1.1 404 Not Found\r\nServer: x\r\n\rjunk\nbody", "hTTP/1.1 404 Not Found\r\n\r\nbody"}) {
    SCOPED_TRACE(answer);
    ScriptedServer server({{0ms, answer}}, testing::ScriptEnd::Close);
    Request request{"GET", server.URL()};
    request.ReadBody = BodyReading::HeadersOnly;
    auto [response, err] = Client({.Timeout = 5s}).Do(request);
    EXPECT_FALSE(err) << err.Message();
    EXPECT_TRUE(response.HeadersDone);
    EXPECT_NE(response.StatusCode, 0);
    EXPECT_EQ(response.Body, "");
  }
}

TEST(HTTPHeaderBlockTest, HeadersDoneIsTakenAtTheEndOfTheHeaderBlock) {
  // The status line leaves at once and the end of the headers 300 ms later. A HeadersDone taken at
  // the first byte would therefore fall below 300 ms, and one taken after the body could not be
  // told from Finished without the last delay.
  ScriptedServer server({{0ms, "HTTP/1.1 200 OK\r\n"}, {300ms, "Content-Length: 2\r\n\r\n"}, {100ms, "ok"}});
  auto [response, err] = Client({.Timeout = 5s}).Do(Request{"GET", server.URL()});
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(response.Body, "ok");
  EXPECT_TRUE(response.HeadersDone);
  EXPECT_GE(response.Phases.HeadersDone, 300ms);
  EXPECT_LE(response.Phases.HeadersDone, response.Phases.Finished);
  EXPECT_LT(response.Phases.FirstByte, 300ms) << "curl's first byte is the status line";
}

// A round trip runs from the request's leaving to the headers, on a new connection as on a reused one.
TEST(HTTPHeaderBlockTest, RequestSentFollowsTheConnectionsSetUp) {
  const testing::HTTPServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(100ms);
      res.set_content("ok", "text/plain");
    });
  });
  // One client serves both rounds, so that the second request can use the connection the first one
  // opened.
  const Client client({.Timeout = 5s});
  for (const char* connection : {"new connection", "reused connection"}) {
    SCOPED_TRACE(connection);
    auto [response, err] = client.Do(Request{"GET", server.URL() + "/"});
    ASSERT_FALSE(err) << err.Message();
    EXPECT_GE(response.Phases.RequestSent, response.Phases.Connected);
    // The handler sleeps 100 ms before it answers, so the gap must be at least that long. If
    // RequestSent were taken too late, for example when the answer arrives, the gap would come out
    // shorter.
    EXPECT_GE(response.Phases.HeadersDone - response.Phases.RequestSent, 100ms);
    EXPECT_LT(response.Phases.HeadersDone - response.Phases.RequestSent, 2s);
  }
}

TEST(HTTPHeaderBlockTest, HeadersOnlyStopsAtTheHeadersAndSucceeds) {
  struct Case {
    const char* Name;
    std::vector<ScriptStep> Script;
    int WantStatus;
  };
  // The first case promises 100000 bytes and sends 2, so waiting for the body would end in a
  // timeout. The last passes over the 100 Continue and stops at the 204, which is the final
  // answer.
  const std::vector<Case> cases = {
      {"endless silent body", {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nab"}}, 200},
      {"slow body", {{0ms, "HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\n"}, {3000ms, "late"}}, 503},
      {"informational answer first",
       {{0ms, "HTTP/1.1 100 Continue\r\n\r\n"}, {50ms, "HTTP/1.1 204 No Content\r\n\r\n"}},
       204},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedServer server(c.Script);
    Request request{"GET", server.URL()};
    request.ReadBody = BodyReading::HeadersOnly;
    // Both ways of taking a body must behave alike: nothing in response.Body and nothing handed to
    // the callback, even when "ab" came right behind the headers.
    for (const bool streamed : {false, true}) {
      const auto start = std::chrono::steady_clock::now();
      std::int64_t sunk = 0;
      auto [response, err] = streamed ? Client({.Timeout = 10s})
                                            .Do(request,
                                                [&](std::string_view piece) {
                                                  sunk += static_cast<std::int64_t>(piece.size());
                                                  return true;
                                                })
                                      : Client({.Timeout = 10s}).Do(request);
      const auto elapsed = std::chrono::steady_clock::now() - start;
      ASSERT_FALSE(err) << err.Message();
      EXPECT_EQ(response.StatusCode, c.WantStatus);
      EXPECT_TRUE(response.HeadersDone);
      EXPECT_TRUE(response.Body.empty());
      EXPECT_EQ(response.BodyBytes, 0);
      EXPECT_EQ(sunk, 0);
      EXPECT_GT(response.Phases.HeadersDone, 0ns);
      // One second is well below the 3 s delay of the slow body and the 10 s timeout, so a pass
      // means that neither was waited for.
      EXPECT_LT(elapsed, 1s);
    }
  }
}

TEST(HTTPHeaderBlockTest, FirstJSONValueStopsReadingWhereTheValueEnds) {
  struct Case {
    const char* Name;
    std::vector<ScriptStep> Script;
    std::string WantBody;
    bool WantTooLarge;
  };
  // The promised length is never reached, so only stopping at the end of the value, or at the cap,
  // ends the read before the timeout.
  const std::string endless = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n";
  // In the first case the brace inside the string must not end the value, which is 9 bytes long.
  // In the second, the "]" of "[2]" closes only the inner array, the outer one ends with the third
  // piece, and the leading white space stays in the body. The third body is complete at 6 bytes
  // with its value still open, and is returned without an error.
  const std::vector<Case> cases = {
      {"value then endless data",
       {{0ms, endless + R"({"a":"}"} then more)"}, {0ms, std::string(1 << 16, 'x')}},
       R"({"a":"}"})",
       false},
      {"value in pieces then silence", {{0ms, endless + "\n [1,"}, {100ms, "[2]"}, {100ms, "]"}}, "\n [1,[2]]", false},
      {"value cut by the end of the body",
       {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n{\"a\":1"}},
       "{\"a\":1",
       false},
      {"value longer than the cap", {{0ms, endless + "[\"" + std::string(2000, 'x')}}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedServer server(c.Script);
    Request request{"GET", server.URL()};
    request.ReadBody = BodyReading::FirstJSONValue;
    // The cap applies to the value, not to what follows it: the first case sends more than 65,536
    // bytes and succeeds, while the last has 2,002 bytes with no end of the value in sight and
    // fails.
    request.MaxBodyBytes = 1000;
    const auto start = std::chrono::steady_clock::now();
    auto [response, err] = Client({.Timeout = 10s}).Do(request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(response.StatusCode, 200);
    if (c.WantTooLarge) {
      EXPECT_TRUE(err.Is(common::ErrorKind::TooLarge)) << err.Message();
      // The body is not checked after a TooLarge error, but the status was still reported as 200.
      continue;
    }
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(response.Body, c.WantBody);
  }
}

TEST(HTTPHeaderBlockTest, HeadersOnlyKeepsTheConnectionWhenTheBodyCameWithTheHeaders) {
  // A production server sends a short answer in one piece: its connection serves the next probe.
  std::mutex mutex;
  std::set<int> clientPorts;
  // Declared after the mutex and the set that its handler uses, so it is destroyed before them.
  testing::HTTPServer server([&](httplib::Server& s) {
    s.set_tcp_nodelay(true);
    s.Get("/ping", [&](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        // The client's port tells connections apart: requests on one connection share it, so the
        // size of the set counts the connections used.
        clientPorts.insert(req.remote_port);
      }
      res.set_content(R"({"status":"ok"})", "application/json");
    });
  });
  const Client client({.Timeout = 5s});
  for (int probe = 1; probe <= 5; ++probe) {
    Request request{"GET", server.URL() + "/ping"};
    request.ReadBody = BodyReading::HeadersOnly;
    auto [response, err] = client.Do(request);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(response.StatusCode, 200);
    // The body is withheld from the caller but must still be taken off the connection. Left there,
    // its 15 bytes would come before the next answer.
    EXPECT_TRUE(response.Body.empty());
  }
  // The handler fills the set on a server thread, and the server is still running here, so the
  // read takes the same lock.
  std::lock_guard lock(mutex);
  EXPECT_EQ(clientPorts.size(), 1u) << "one connection for every probe";
}

}  // namespace
}  // namespace quorvane::platform::http
