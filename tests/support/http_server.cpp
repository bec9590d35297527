/*
 * Runs an HTTP server on a thread of its own for as long as its object lives, and finds free
 * loopback ports. The constructor returns only once the server is running.
 */
#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "listen_backlog/listen_backlog.hpp"

namespace quorvane::testing {

HTTPServer::HTTPServer(const std::function<void(httplib::Server&)>& routes) {
  routes(server_);
  // Binding before the thread starts means a failure throws here, in the caller's thread, and the
  // port is known for the URL.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
  WidenListenBacklog(port_);
  url_ = "http://127.0.0.1:" + std::to_string(port_);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() is only reliable once the accept loop runs.
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HTTPServer::~HTTPServer() {
  // stop() ends listen_after_bind(); without it join() would never return.
  server_.stop();
  thread_.join();
}

int UnusedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // Port 0 in addr lets the kernel choose; getsockname() then writes its choice back into addr.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw std::runtime_error("cannot bind a loopback port");
  }
  close(fd);  // bound but never listening, and now released
  return ntohs(addr.sin_port);
}

}  // namespace quorvane::testing
