#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ookla/ookla.hpp"
#include "support/http_server.hpp"
#include "support/pacer.hpp"

namespace quorvane::testing {

// One test server of the fake service; its files live under "/<Dir>/".
struct FakeTestServer {
  std::string Dir;
  std::string Name;
  std::string Lat;
  std::string Lon;
  double Distance = 0;  // the service's own estimate
  // The n-th latency request waits LatencyDelays[n % size] before answering.
  std::vector<std::chrono::milliseconds> LatencyDelays{};
  // Latency requests answered before the server starts failing them with status 500; -1: all.
  int LatencyAnswers = -1;
};

// How the fake service answers; the defaults make a working service.
struct FakeServiceOptions {
  std::vector<FakeTestServer> Servers{};
  int ConfigStatus = 200;
  std::optional<std::string> ConfigBody{};  // default: a user in Brasília
  int ListStatus = 200;
  std::optional<std::string> ListBody{};  // default: the servers above
  int DownloadStatus = 200;
  int UploadStatus = 200;
  // Image data goes out in blocks with this pause after each, to pace the download.
  std::chrono::milliseconds DownloadPause{0};
  // Image requests wait this long before answering anything.
  std::chrono::milliseconds DownloadStall{0};
  // When set, upload bodies are read at its rate, shared by all connections.
  Pacer* UploadPacer = nullptr;
  // When set, image data is sent at its rate, shared by all connections.
  Pacer* DownloadPacer = nullptr;
  // A latency answer waits this long more while an image or an upload is being served.
  std::chrono::milliseconds LatencyDelayUnderLoad{0};
  // Requests of this kind ("config", "list", "latency", "image" or "upload") are sent on to
  // RedirectURL with a "303 See Other", for another server to answer; an upload's body is read first.
  std::string RedirectKind{};
  std::string RedirectURL{};
};

// The fake's user, as the default configuration reports it.
inline constexpr const char* kFakeUserIP = "203.0.113.7";
inline constexpr const char* kFakeUserIsp = "Provedor Exemplo";
inline constexpr const char* kFakeUserLat = "-15.7939";
inline constexpr const char* kFakeUserLon = "-47.8828";
inline constexpr const char* kFakeCountry = "Brazil";

// The public speed-test service on one loopback HTTP server: the control host's two documents
// and every test server, each under its own directory. It records what it was asked.
class FakeService {
 public:
  explicit FakeService(FakeServiceOptions options);

  const std::string& URL() const { return server_->URL(); }
  // The settings of a client of this service, with short tests.
  platform::ookla::Settings ClientSettings() const;
  // The list entry of one of the servers, as the client reads it.
  std::string UploadURL(const std::string& dir) const;

  int LatencyRequests(const std::string& dir) const;
  // Distinct client ports seen by the given kind of request ("latency", "image", "upload").
  std::size_t Connections(const std::string& kind) const;
  // When each of those ports first asked, in that order.
  std::vector<std::chrono::steady_clock::time_point> ConnectionStarts(const std::string& kind) const;
  std::int64_t UploadedBytes() const;
  std::int64_t ImageBytesSent() const;
  std::set<std::string> UserAgents() const;

 private:
  void routes(httplib::Server& server);
  std::string serverList() const;
  void record(const std::string& kind, const httplib::Request& req);
  // True when requests of the kind are sent on elsewhere; `res` is then the redirect.
  bool sentOn(const std::string& kind, httplib::Response& res) const;

  FakeServiceOptions options_;
  std::unique_ptr<HTTPServer> server_;
  mutable std::mutex mutex_;
  std::map<std::string, int> latencyRequests_;
  std::map<std::string, std::set<int>> ports_;
  std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> connectionStarts_;
  std::set<std::string> userAgents_;
  std::int64_t uploaded_ = 0;
  std::int64_t imageBytes_ = 0;
  std::atomic<int> transfers_{0};
};

}  // namespace quorvane::testing
