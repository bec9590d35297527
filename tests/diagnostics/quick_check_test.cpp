/*
 * Sets up a local HTTP server whose paths refuse, stall or trickle their answers and checks which
 * of them the quick check takes as a live server. Any HTTP answer counts, a 405 or 404 as well,
 * while a refused port and text that is no URL do not. The stalling handlers poll a shared flag
 * that the test raises after its last case, so they and the client overlap without a long
 * shutdown.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "diagnostics/speedtest_driver.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::diagnostics {
namespace {

using namespace std::chrono_literals;

TEST(QuickCheckVelocimetro, AnyAnswerCounts) {
  // Declared before the server, so it outlives the handlers that hold it by reference.
  std::atomic<bool> release{false};
  quorvane::testing::HTTPServer server([&](httplib::Server& s) {
    // A server that refuses HEAD still answered.
    s.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/head-405" && req.method == "HEAD") {
        res.status = 405;
        return httplib::Server::HandlerResponse::Handled;
      }
      if ((req.path == "/head-stalls" || req.path == "/slow-body") && req.method == "HEAD") {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get("/head-stalls", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // Headers at once, then a body that takes longer than the check may wait.
    s.Get("/slow-body", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        // The writability test ends the wait early once the client has hung up.
        while (!release && sink.is_writable() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(10ms);
        sink.done();
        return true;
      });
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  });
  const std::string refused = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort());
  struct Case {
    std::string url;
    bool answers;
  };
  const std::vector<Case> cases = {
      {server.URL() + "/head-405", true},
      {server.URL() + "/missing", true},
      {server.URL() + "/head-stalls", true},  // HEAD runs out of time, GET answers
      {server.URL() + "/slow-body", true},    // HEAD runs out of time, GET answers before its body
      {refused, false},
      {"não é uma URL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(quickCheckVelocimetro(c.url, quorvane::testing::SanitizerTime(300ms)), c.answers);
    // Well under the handlers' 5 s stall, so a check that waits a stall out fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, quorvane::testing::SanitizerTime(2s));
  }
  // Lets handlers still waiting return now, before the server is destroyed at the end of the test.
  release = true;
}

}  // namespace
}  // namespace quorvane::diagnostics
