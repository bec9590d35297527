#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing {

// How long, and how much, one connection through a ForwardProxy may carry, and how many it
// serves at once; the others wait their turn unanswered.
struct ProxyLimits {
  std::chrono::milliseconds Connection{10'000};  // from accept to close
  std::size_t Bytes = 4 << 20;                   // relayed both ways together
  std::size_t Connections = 16;
};

struct ProxySettings {
  std::string ListenAddress = "127.0.0.1";  // an IPv4 address
  int ListenPort = 0;                       // 0: a free port
  // Every request goes to this port of 127.0.0.1, whatever it names.
  std::optional<int> UpstreamPort{};
  // The names it resolves, to an address each, beside "localhost"; it asks no resolver.
  std::map<std::string, std::string> Hosts{};
  ProxyLimits Limits{};
};

// An HTTP forward proxy, as a company's proxy works: CONNECT opens a tunnel (https) and a request
// for an absolute http URI is passed on. It reaches only the addresses of this network namespace's
// loopback interface (127.0.0.0/8 and [::1], and whatever else lo holds) and answers 502 for any
// other host, unless it is given an upstream port: then every request goes to that port of
// 127.0.0.1 whatever it names, a proxy that reaches what its clients cannot. Each connection is
// held to a time and a byte limit.
class ForwardProxy {
 public:
  explicit ForwardProxy(std::optional<int> upstreamPort = std::nullopt, ProxyLimits limits = {})
      : ForwardProxy(ProxySettings{.UpstreamPort = upstreamPort, .Limits = limits}) {}
  explicit ForwardProxy(ProxySettings settings);
  ~ForwardProxy();
  ForwardProxy(const ForwardProxy&) = delete;
  ForwardProxy& operator=(const ForwardProxy&) = delete;

  // "http://ADDRESS:PORT", no trailing slash; empty, and the port 0, when it could not listen.
  const std::string& URL() const { return url_; }
  int Port() const { return port_; }

  // The request lines received, in arrival order: "CONNECT 127.0.0.1:8443 HTTP/1.1",
  // "GET http://127.0.0.1:8080/x HTTP/1.1".
  std::vector<std::string> RequestLines() const;

 private:
  // Where a request for host:port goes; nullopt for a host it does not reach.
  std::optional<sockaddr_storage> destination(const std::string& host, int port) const;
  void serve();
  void handle(int client);

  ProxySettings settings_;
  int listener_ = -1;
  int port_ = 0;
  std::string url_;
  mutable std::mutex mutex_;
  std::vector<std::string> requestLines_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace quorvane::testing
