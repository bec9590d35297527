// Bodies that stream both ways, request deadlines, phase timings and connection reuse.

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/exec/exec.hpp"
#include "platform/http/http.hpp"
#include "support/http_server.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::platform::http {
namespace {

using namespace std::chrono_literals;
using quorvane::testing::HTTPServer;

constexpr std::size_t kPiece = 16 * 1024;

// 64 MiB of zeros gzipped by the system's gzip: about 64 KiB on the wire.
const std::string& gzipBomb() {
  static const std::string compressed =
      exec::Run({{"gzip", "-c", "-9"}, {}, {}, std::string(64 << 20, '\0')}).Value.Stdout;
  return compressed;
}

class HTTPStreamingTest : public ::testing::Test {
 protected:
  ~HTTPStreamingTest() override { release_ = true; }

  std::atomic<bool> release_{false};
  std::mutex portsMutex_;
  std::set<int> clientPorts_;
  HTTPServer server_{[this](httplib::Server& s) {
    // A connection serves every exchange of a test, so that only the client decides on reuse.
    s.set_keep_alive_max_count(100);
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
    s.Get("/bomb", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzipBomb(), "application/json");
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
  // Late enough for the answer to have started coming in this build.
  const auto cut = quorvane::testing::SanitizerTime(400ms);
  const auto start = std::chrono::steady_clock::now();
  Request request{"GET", server_.URL() + "/endless"};
  request.Deadline = start + cut;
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
  EXPECT_GE(elapsed, cut - 10ms);
  EXPECT_LT(elapsed, cut + 4s);

  // A deadline already gone fails at once as a time-out.
  request.Deadline = std::chrono::steady_clock::now() - 1s;
  auto [late, lateErr] = Client({.Timeout = 30s}).Do(request, [](std::string_view) { return true; });
  EXPECT_TRUE(lateErr.Is(common::ErrorKind::Timeout)) << lateErr.Message();
}

// A collected body stops at its limit, counted after decompression: neither an endless answer
// nor a small one that inflates without end can make the client keep more.
TEST_F(HTTPStreamingTest, CollectedBodyStopsAtItsLimit) {
  ASSERT_GT(gzipBomb().size(), 0u);
  ASSERT_LT(gzipBomb().size(), std::size_t{1} << 20);
  struct Case {
    std::string name;
    std::string path;
    std::size_t limit;
  };
  const std::vector<Case> cases = {
      {"endless body, default limit", "/endless", kDefaultMaxBodyBytes},
      {"endless body, small limit", "/endless", 100 << 10},
      {"gzip bomb, default limit", "/bomb", kDefaultMaxBodyBytes},
      {"gzip bomb, small limit", "/bomb", 4 << 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    auto [response, err] = Client({.Timeout = 30s}).Get(server_.URL() + c.path, c.limit);
    ASSERT_TRUE(err);
    EXPECT_TRUE(err.Is(common::ErrorKind::TooLarge)) << err.Message();
    EXPECT_EQ(err.Message(), "Get \"" + server_.URL() + c.path + "\": corpo da resposta excede o limite de " +
                                 std::to_string(c.limit) + " bytes");
    EXPECT_LE(response.Body.size(), c.limit);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  }
  // Within its limit the same answer is read whole.
  auto [whole, err] = Client({.Timeout = 30s}).Get(server_.URL() + "/bytes", 64 * kPiece);
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(whole.Body.size(), 64 * kPiece);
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

TEST_F(HTTPStreamingTest, TransportCounterSeesTheBodyAcknowledgedFromBeforeTheRequestLeft) {
  // Two bodies on one kept-alive connection: each exchange's counter starts from the connection's
  // count before its request, and after the answer covers the body the server read.
  const Client client({.Timeout = 10s});
  std::int64_t previous = 1;  // a new connection's count holds only its SYN
  for (const std::size_t bodyBytes : {std::size_t{3} << 20, std::size_t{1} << 20}) {
    SCOPED_TRACE(bodyBytes);
    std::size_t left = bodyBytes;
    Request request{"POST", server_.URL() + "/count", {{"Content-Type", "application/octet-stream"}}};
    request.BodyStream = [&](char* buffer, std::size_t room) -> std::ptrdiff_t {
      const std::size_t n = std::min(room, left);
      std::fill_n(buffer, n, 'z');
      left -= n;
      return static_cast<std::ptrdiff_t>(n);
    };
    std::shared_ptr<const TransportCounter> connection;
    std::optional<TransportSample> before;
    request.WatchTransport = [&](std::shared_ptr<const TransportCounter> counter) {
      before = counter->Sample();
      connection = std::move(counter);
    };
    auto [response, err] = client.Do(request);
    ASSERT_FALSE(err) << err.Message();
    ASSERT_EQ(response.Body, std::to_string(bodyBytes) + "|chunked");
    ASSERT_TRUE(connection && before);
    const std::optional<TransportSample> after = connection->Sample();
    ASSERT_TRUE(after);
    EXPECT_EQ(before->BytesAcked, previous);
    EXPECT_GT(after->At, before->At);
    // The body, its chunks' framing and the request's headers: a little more than the body.
    const std::int64_t acknowledged = after->BytesAcked - before->BytesAcked;
    EXPECT_GE(acknowledged, static_cast<std::int64_t>(bodyBytes));
    EXPECT_LT(acknowledged, static_cast<std::int64_t>(bodyBytes) + 16 * 1024);
    previous = after->BytesAcked;
  }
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

// Threads that share one client take each other's idle connections: never more connections
// than exchanges at a time.
TEST_F(HTTPStreamingTest, ThreadsSharingOneClientReuseEachOthersConnections) {
  constexpr int kThreads = 4;
  constexpr int kExchangesEach = 10;
  const Client shared({.Timeout = 10s});
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kExchangesEach; ++i) {
          if (shared.Get(server_.URL() + "/port").Err) ++failures;
        }
      });
    }
  }
  EXPECT_EQ(failures.load(), 0);
  const std::lock_guard lock(portsMutex_);
  EXPECT_GE(clientPorts_.size(), 1u);
  EXPECT_LE(clientPorts_.size(), static_cast<std::size_t>(kThreads));
}

}  // namespace
}  // namespace quorvane::platform::http
