#include "common/errorf.hpp"
#include "common/format.hpp"
#include "platform/ookla/internal.hpp"

namespace quorvane::platform::ookla {

namespace {

constexpr int kHTTPOK = 200;

// Connections are reused within a test; each request carries its own deadline instead of a
// client-wide limit.
http::ClientOptions clientOptions() { return http::ClientOptions{.KeepAlive = true, .ProxyFromEnvironment = true}; }

}  // namespace

Client::Client(Settings settings) : settings_(std::move(settings)), http_(clientOptions()) {}

http::Request newRequest(const Settings& settings, std::string method, std::string url, Clock::time_point deadline) {
  http::Request request{.Method = std::move(method), .URL = std::move(url)};
  request.Headers.push_back({"User-Agent", settings.UserAgent});
  request.Deadline = deadline;
  // Only a 200 is an answer: a refusal's body is neither waited for nor counted.
  request.BodyWanted = [](int status) { return status == kHTTPOK; };
  return request;
}

std::string serverFile(const Server& server, std::string_view name) {
  const std::size_t slash = server.URL.rfind('/');
  const std::string dir = slash == std::string::npos ? server.URL : server.URL.substr(0, slash);
  return dir + "/" + std::string(name);
}

common::Error checkAnswer(const http::Request& request, const http::Response& response, const common::Error& err) {
  if (err) return err;
  if (response.StatusCode != kHTTPOK) {
    return common::Errorf("%s %s: status HTTP %d", request.Method, common::Quote(request.URL), response.StatusCode);
  }
  return common::Error();
}

common::Result<std::chrono::nanoseconds> probeLatency(const http::Client& client, const Settings& settings,
                                                      const Server& server, Clock::time_point deadline) {
  http::Request request = newRequest(settings, "GET", serverFile(server, "latency.txt"), deadline);
  // The file is a few bytes; it is read whole so that the connection stays open for the next probe.
  request.MaxBodyBytes = kSmallAnswerMaxBytes;
  auto [response, err] = client.Do(request);
  if (common::Error failed = checkAnswer(request, response, err)) return {std::chrono::nanoseconds(0), failed};
  // The round trip runs from the request's leaving to the answer's headers: a new connection's
  // set-up is not part of it.
  const http::Timings& phases = response.Phases;
  return {phases.HeadersDone - phases.RequestSent, common::Error()};
}

}  // namespace quorvane::platform::ookla
