// Bodies that stream both ways, request deadlines, phase timings and connection reuse.

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/http/http.hpp"
#include "support/http_server.hpp"

namespace quorvane::platform::http {
namespace {

using namespace std::chrono_literals;
using quorvane::testing::HTTPServer;

constexpr std::size_t kPiece = 16 * 1024;

class HTTPStreamingTest : public ::testing::Test {
 protected:
  ~HTTPStreamingTest() override { release_ = true; }

  std::atomic<bool> release_{false};
  std::mutex portsMutex_;
  std::set<int> clientPorts_;
  HTTPServer server_{[this](httplib::Server& s) {
    // 64 pieces of 16 KiB, then the end.
    s.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= 64 * kPiece) {
          sink.done();
          return true;
        }
        const std::string piece(kPiece, 'x');
        return sink.write(piece.data(), piece.size());
      });
    });
    // A body that never ends until the test is over.
    s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
        if (release_) return false;
        std::this_thread::sleep_for(5ms);
        const std::string piece(kPiece, 'y');
        return sink.write(piece.data(), piece.size());
      });
    });
    s.Post("/count", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.body.size()) + "|" + req.get_header_value("Transfer-Encoding"), "text/plain");
    });
    s.Get("/port", [this](const httplib::Request& req, httplib::Response& res) {
      const std::lock_guard lock(portsMutex_);
      clientPorts_.insert(req.remote_port);
      res.set_content("ok", "text/plain");
    });
  }};
};

TEST_F(HTTPStreamingTest, SinkTakesTheBodyPieceByPiece) {
  std::size_t received = 0;
  std::size_t pieces = 0;
  auto [response, err] = Client({.Timeout = 10s}).Do(Request{"GET", server_.URL() + "/bytes"}, [&](std::string_view p) {
    received += p.size();
    ++pieces;
    return true;
  });
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_TRUE(response.Body.empty()) << "the sink took the body";
  EXPECT_EQ(received, 64 * kPiece);
  EXPECT_EQ(response.BodyBytes, static_cast<std::int64_t>(64 * kPiece));
  EXPECT_GT(pieces, 1u);

  // A sink that has had enough stops the transfer; what came so far is counted.
  const std::string url = server_.URL() + "/endless";
  auto [stopped, stopErr] = Client({.Timeout = 10s}).Do(Request{"GET", url}, [](std::string_view) { return false; });
  ASSERT_TRUE(stopErr);
  EXPECT_EQ(stopErr.Message().rfind("Get \"" + url + "\": ", 0), 0u) << stopErr.Message();
  EXPECT_TRUE(stopErr.Is(common::ErrorKind::Cancelled)) << stopErr.Message();
  EXPECT_EQ(stopped.StatusCode, 200);
  EXPECT_GT(stopped.BodyBytes, 0);
}

TEST_F(HTTPStreamingTest, DeadlineCutsAnEndlessBodyAndKeepsWhatCame) {
  std::int64_t received = 0;
  const auto start = std::chrono::steady_clock::now();
  Request request{"GET", server_.URL() + "/endless"};
  request.Deadline = start + 400ms;
  auto [response, err] = Client({.Timeout = 30s}).Do(request, [&](std::string_view p) {
    received += static_cast<std::int64_t>(p.size());
    return true;
  });
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Is(common::ErrorKind::Timeout)) << err.Message();
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_GT(received, 0);
  EXPECT_EQ(response.BodyBytes, received);
  EXPECT_GE(elapsed, 390ms);
  EXPECT_LT(elapsed, 5s);

  // A deadline already gone fails at once as a time-out.
  request.Deadline = std::chrono::steady_clock::now() - 1s;
  auto [late, lateErr] = Client({.Timeout = 30s}).Do(request, [](std::string_view) { return true; });
  EXPECT_TRUE(lateErr.Is(common::ErrorKind::Timeout)) << lateErr.Message();
}

TEST_F(HTTPStreamingTest, BodyStreamIsSentInChunksUntilItEnds) {
  int calls = 0;
  Request request{"POST", server_.URL() + "/count", {{"Content-Type", "application/octet-stream"}}};
  request.BodyStream = [&](char* buffer, std::size_t room) -> std::ptrdiff_t {
    if (calls++ == 10) return 0;
    const std::size_t n = std::min<std::size_t>(room, 1000);
    std::fill_n(buffer, n, 'z');
    return static_cast<std::ptrdiff_t>(n);
  };
  auto [response, err] = Client({.Timeout = 10s}).Do(request);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_EQ(response.Body, "10000|chunked");

  // A source that fails ends the exchange with an error.
  request.BodyStream = [](char*, std::size_t) -> std::ptrdiff_t { return -1; };
  auto [failed, failedErr] = Client({.Timeout = 10s}).Do(request);
  EXPECT_TRUE(failedErr.Is(common::ErrorKind::Cancelled)) << failedErr.Message();
}

TEST_F(HTTPStreamingTest, PhasesComeInOrderAndPlainHTTPHasNoHandshake) {
  auto [response, err] = Client({.Timeout = 10s, .KeepAlive = false}).Get(server_.URL() + "/bytes");
  ASSERT_FALSE(err) << err.Message();
  const Timings& t = response.Phases;
  EXPECT_GT(t.Connected, 0ns);
  EXPECT_LE(t.NameResolved, t.Connected);
  EXPECT_EQ(t.TLSDone, 0ns);
  EXPECT_GE(t.FirstByte, t.Connected);
  EXPECT_GE(t.Finished, t.FirstByte);
}

TEST_F(HTTPStreamingTest, KeepAliveReusesOneConnectionAndItsAbsenceDoesNot) {
  const Client reusing({.Timeout = 10s});
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(reusing.Get(server_.URL() + "/port").Err);
  {
    const std::lock_guard lock(portsMutex_);
    EXPECT_EQ(clientPorts_.size(), 1u);
    clientPorts_.clear();
  }
  const Client closing({.Timeout = 10s, .KeepAlive = false});
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(closing.Get(server_.URL() + "/port").Err);
  const std::lock_guard lock(portsMutex_);
  EXPECT_EQ(clientPorts_.size(), 3u);
}

}  // namespace
}  // namespace quorvane::platform::http
