/*
 * Plays a fixed script of pauses and bytes to every TCP client that connects on loopback. The
 * constructor opens the listener and starts a thread running serve, which gives each connection
 * its own thread running answer, so clients do not wait for one another. The threads share the
 * script, which nothing changes once they run, and stop_, which their loops poll so that
 * destruction can end them.
 */
#include "support/scripted_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <utility>

namespace quorvane::testing {

using namespace std::chrono_literals;

ScriptedServer::ScriptedServer(std::vector<ScriptStep> script, ScriptEnd end) : script_(std::move(script)), end_(end) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one, for the URL.
  address.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 16);
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void ScriptedServer::serve() {
  // Leaving serve destroys these jthreads, which joins them, so the destructor's join of thread_
  // also waits for every answer before the members go.
  std::vector<std::jthread> answering;
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection >= 0) answering.emplace_back([this, connection] { answer(connection); });
  }
}

void ScriptedServer::answer(int connection) {
  // The request's head, which fits one read on loopback.
  char request[4096];
  (void)::recv(connection, request, sizeof request, 0);
  for (const ScriptStep& step : script_) {
    // Sleeping in 10 ms slices lets stop_ cut a long pause short; a pause of 25 ms becomes three
    // slices, 30 ms.
    for (auto waited = 0ms; waited < step.Pause && !stop_; waited += 10ms) std::this_thread::sleep_for(10ms);
    (void)::send(connection, step.Bytes.data(), step.Bytes.size(), MSG_NOSIGNAL);
  }
  if (end_ == ScriptEnd::RepeatLast && !script_.empty()) {
    const std::string& bytes = script_.back().Bytes;
    // A peer that has left makes the send fail; one that stops reading makes it wait.
    while (!stop_) {
      pollfd writable{connection, POLLOUT, 0};
      if (::poll(&writable, 1, 20) <= 0) continue;
      // EAGAIN only means that the buffer had no room after all, so the loop tries again.
      if (::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) break;
    }
  }
  if (end_ == ScriptEnd::Reset) {
    // Closing with a zero linger time drops the connection with a reset.
    const linger abort{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  while (end_ != ScriptEnd::Close && end_ != ScriptEnd::Reset && !stop_) std::this_thread::sleep_for(10ms);
  ::close(connection);
}

}  // namespace quorvane::testing
