/*
 * Runs a small HTTP server on one background thread, which takes connections one after another. A
 * target installs its answer function with Serve, then makes the client call; the thread reads the
 * request, calls that function with the head and sends back the bytes it returns unchanged. The
 * answer function is the state both threads share, guarded by the mutex, and it stays installed
 * until the next Serve.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <utility>

#include "common/text.hpp"

namespace quorvane::fuzz {
namespace {

// Limits each single wait, not a whole exchange: every piece that arrives or leaves starts the
// time anew.
constexpr int kPatienceMs = 2000;
constexpr std::size_t kMaxRequestHeadBytes = 64 << 10;

// Also true on a hang-up or socket error, which the recv or send that follows then reports.
bool waitFor(int fd, short events) {
  pollfd waiting{fd, events, 0};
  return ::poll(&waiting, 1, kPatienceMs) > 0;
}

// The request's body length as its Content-Length header gives it; 0 without one.
std::size_t requestBodyLength(std::string_view head) {
  std::size_t at = 0;
  while (at < head.size()) {
    const std::size_t end = std::min(head.find("\r\n", at), head.size());
    const std::string_view line = head.substr(at, end - at);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && common::EqualFold(line.substr(0, colon), "content-length")) {
      const std::string_view value = common::TrimSpace(line.substr(colon + 1));
      // Stays 0 when the value does not start with a digit, so such a request counts as having no
      // body.
      std::size_t length = 0;
      std::from_chars(value.data(), value.data() + value.size(), length);
      return length;
    }
    // May step past the end after the last line, which ends the loop.
    at = end + 2;
  }
  return 0;
}

}  // namespace

LoopbackServer& LoopbackServer::Get() {
  static LoopbackServer server;
  return server;
}

LoopbackServer::LoopbackServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at 0, so the system picks a free one; getsockname reads it back for the URL.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::abort();
  }
  url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  // curl reads these at every transfer: whatever host a request or a redirect names, it comes here.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::setenv(name, url_.c_str(), 1);
  }
  // An exemption inherited from the environment would let some hosts bypass the proxy.
  for (const char* name : {"no_proxy", "NO_PROXY"}) ::unsetenv(name);
  // Started last, once the listener, the URL and the environment are set.
  thread_ = std::jthread([this](const std::stop_token& stop) { acceptLoop(stop); });
}

LoopbackServer::~LoopbackServer() {
  // The loop sees the stop request at its next turn, and the listener is closed only after the
  // join, so the thread never polls a closed descriptor.
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

void LoopbackServer::Serve(Answers answers) {
  const std::lock_guard lock(mutex_);
  answers_ = std::move(answers);
}

void LoopbackServer::acceptLoop(const std::stop_token& stop) {
  while (!stop.stop_requested()) {
    pollfd waiting{listener_, POLLIN, 0};
    // The short timeout lets an idle loop notice a stop request within about 50 ms.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    ::close(connection);
  }
}

void LoopbackServer::answer(int connection) {
  // The whole request is read before answering: closing with unread bytes would reset the
  // connection under the answer.
  std::string request;
  std::size_t headEnd = std::string::npos;
  std::size_t whole = 0;  // the request's length, head and body, once its head is in
  char buffer[16 << 10];
  while (headEnd == std::string::npos || request.size() < whole) {
    if (!waitFor(connection, POLLIN)) return;
    const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.append(buffer, static_cast<std::size_t>(got));
    // Once the head is in, only the length counts. For a head whose blank line starts at byte 100
    // and a Content-Length of 20, whole is 100 + 4 + 20 = 124.
    if (headEnd != std::string::npos) continue;
    headEnd = request.find("\r\n\r\n");
    if (headEnd == std::string::npos && request.size() > kMaxRequestHeadBytes) return;
    if (headEnd != std::string::npos)
      whole = headEnd + 4 + requestBodyLength(std::string_view(request).substr(0, headEnd));
  }
  std::string bytes;
  {
    const std::lock_guard lock(mutex_);
    // Called with the mutex held, so Serve waits for a running call to finish, and an answer
    // function must not call Serve itself. The head is passed without its closing blank line.
    if (answers_) bytes = answers_(std::string_view(request).substr(0, headEnd));
  }
  std::string_view rest = bytes;
  while (!rest.empty() && waitFor(connection, POLLOUT)) {
    // The client may close early, for instance after the first JSON value; MSG_NOSIGNAL makes that
    // an error return instead of a SIGPIPE that would end the process.
    const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string Answer(int status, std::string_view contentType, std::string_view body) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " Fuzz\r\nContent-Type: ";
  answer.append(contentType);
  answer += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  answer.append(body);
  return answer;
}

}  // namespace quorvane::fuzz
