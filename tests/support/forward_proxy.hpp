#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing {

// How long, and how much, one connection through a ForwardProxy may carry.
struct ProxyLimits {
  std::chrono::milliseconds Connection{10'000};  // from accept to close
  std::size_t Bytes = 4 << 20;                   // relayed both ways together
};

// An HTTP forward proxy on 127.0.0.1, as a company's proxy works: CONNECT opens a tunnel (https)
// and a request for an absolute http URI is passed on. It reaches loopback only ("localhost",
// 127.0.0.0/8, [::1]) and answers 502 for any other host, unless it is given an upstream port:
// then every request goes to that port of 127.0.0.1 whatever it names, a proxy that reaches what
// its clients cannot. Each connection is held to a time and a byte limit.
class ForwardProxy {
 public:
  explicit ForwardProxy(std::optional<int> upstreamPort = std::nullopt, ProxyLimits limits = {});
  ~ForwardProxy();
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  // "http://127.0.0.1:PORT", no trailing slash.
  const std::string& URL() const { return url_; }
  int Port() const { return port_; }

  // The request lines received, in arrival order: "CONNECT 127.0.0.1:8443 HTTP/1.1",
  // "GET http://127.0.0.1:8080/x HTTP/1.1".
  std::vector<std::string> RequestLines() const;

 private:
  void serve();
  void handle(int client);

  std::optional<int> upstreamPort_;
  ProxyLimits limits_;
  int listener_ = -1;
  int port_ = 0;
  std::string url_;
  mutable std::mutex mutex_;
  std::vector<std::string> requestLines_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace quorvane::testing
