#pragma once

#include <functional>
#include <string>
#include <thread>

#include <httplib.h>

namespace quorvane::testing {

// An HTTP server on 127.0.0.1 at a free port, serving from a background thread.
// Routes are set up by the given function before the server starts listening.
class HTTPServer {
 public:
  explicit HTTPServer(const std::function<void(httplib::Server&)>& routes);
  ~HTTPServer();
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT", no trailing slash.
  const std::string& URL() const { return url_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::string url_;
  std::thread thread_;
};

// A loopback port that nothing listens on at the time of the call: connecting to it is refused.
int UnusedLoopbackPort();

}  // namespace quorvane::testing
