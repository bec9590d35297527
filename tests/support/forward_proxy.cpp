/*
 * Runs a small HTTP forward proxy that relays to loopback networks and records the request lines
 * it receives. The constructor opens the listener and starts serve, which gives each accepted
 * client a thread running handle. That thread reads the request head, lets readRequest and
 * destination decide where it goes, and then copies bytes both ways. Waits are kept short so that
 * stop_ and the deadline of the connection are noticed. The recorded lines are shared between
 * threads under mutex_.
 */
#include "support/forward_proxy.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <list>
#include <string_view>

namespace quorvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Checked before each read, so the text received can pass it by up to one buffer.
constexpr std::size_t kMaxHeadBytes = 16 << 10;
// The longest single wait in poll, and so about how long a waiting loop takes to notice a stop.
constexpr int kPollMillis = 20;

// Has no Content-Length, because the bytes that follow belong to the tunnel and not to a body.
constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kBadGateway = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Where a request goes and what the upstream server is sent first.
struct Upstream {
  std::string Host;
  int Port = 0;
  bool Tunnel = false;  // CONNECT
  std::string Head;     // the request head for the server (empty for a tunnel)
};

// Whether text begins with prefix, given in lower case, in any letter case.
bool startsWithFolded(std::string_view text, std::string_view prefix) {
  // The length test keeps std::equal from reading past text. The cast matters because tolower is
  // undefined for negative char values.
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
           return std::tolower(static_cast<unsigned char>(c)) == lower;
         });
}

// "host:port" or "[v6]:port"; a missing port gives fallback.
bool splitAuthority(std::string_view authority, int fallback, std::string& host, int& port) {
  // Stays npos when there is no port. For "[::1]:8080" the bracket closes at 4, the host is "::1"
  // and the colon is expected at 5.
  std::size_t colon = std::string_view::npos;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size()) colon = close + 1;
  } else {
    colon = authority.rfind(':');
    host = std::string(authority.substr(0, colon));
  }
  port = fallback;
  if (colon == std::string_view::npos) return !host.empty();
  // Refuses text straight after the bracket, such as "[::1]x80".
  if (authority[colon] != ':') return false;
  const std::string digits(authority.substr(colon + 1));
  // Five digits at most keep stoi from overflowing. A value such as 99999 passes here and fails
  // the range check below.
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
    return false;
  port = std::stoi(digits);
  return !host.empty() && port > 0 && port < 65536;
}

// The head's request line and header lines, read as a proxy reads them. A request for an absolute
// http URI is passed on in origin form, without the lines meant for the proxy.
std::optional<Upstream> readRequest(const std::string& head, std::string& requestLine) {
  const std::size_t lineEnd = head.find("\r\n");
  // Set before the first return, so that a malformed request can still be recorded by the caller.
  requestLine = head.substr(0, lineEnd);
  const std::size_t firstSpace = requestLine.find(' ');
  const std::size_t lastSpace = requestLine.rfind(' ');
  // Equal positions mean a single space or none, so one of the three parts is missing.
  if (firstSpace == std::string::npos || lastSpace == firstSpace) return std::nullopt;
  const std::string method = requestLine.substr(0, firstSpace);
  const std::string target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
  const std::string version = requestLine.substr(lastSpace + 1);

  Upstream upstream;
  if (method == "CONNECT") {
    upstream.Tunnel = true;
    // For a tunnel the other header lines are dropped, and Head stays empty.
    if (!splitAuthority(target, 443, upstream.Host, upstream.Port)) return std::nullopt;
    return upstream;
  }
  constexpr std::string_view kScheme = "http://";
  // A target in origin form such as "/x", or one with another scheme, gives nullopt, which handle
  // answers with 400.
  if (!startsWithFolded(target, kScheme)) return std::nullopt;
  const std::size_t pathStart = target.find('/', kScheme.size());
  const std::string authority = target.substr(kScheme.size(), pathStart - kScheme.size());
  if (!splitAuthority(authority, 80, upstream.Host, upstream.Port)) return std::nullopt;
  const std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
  upstream.Head = method + " " + path + " " + version + "\r\n";
  // The loop relies on each line, the last included, ending in CRLF, which handle ensures by the
  // way it cuts the head. The blank line that closes the head is added when it is sent.
  std::string_view rest = std::string_view(head).substr(lineEnd + 2);
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end + 2);
    if (!startsWithFolded(line, "proxy-authorization:") && !startsWithFolded(line, "proxy-connection:")) {
      upstream.Head.append(line);
    }
    rest.remove_prefix(line.size());
  }
  return upstream;
}

// Whether the address lies in a network of this namespace's loopback interface: 127.0.0.0/8 and
// ::1 everywhere, and in the sandbox's world every remote address it plays.
bool onLoopbackInterface(const sockaddr_storage& address) {
  ifaddrs* interfaces = nullptr;
  // If the interfaces cannot be listed, the address counts as not loopback and is refused.
  if (::getifaddrs(&interfaces) != 0) return false;
  const auto sameNetwork = [](const void* a, const void* b, const void* mask, std::size_t size) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    const auto* m = static_cast<const unsigned char*>(mask);
    for (std::size_t i = 0; i < size; ++i) {
      if (((x[i] ^ y[i]) & m[i]) != 0) return false;
    }
    return true;
  };
  bool found = false;
  for (const ifaddrs* i = interfaces; i != nullptr && !found; i = i->ifa_next) {
    // Entries may lack an address or a netmask. The families must match before the casts below
    // read them as the same type.
    if ((i->ifa_flags & IFF_LOOPBACK) == 0 || i->ifa_addr == nullptr || i->ifa_netmask == nullptr ||
        i->ifa_addr->sa_family != address.ss_family) {
      continue;
    }
    if (address.ss_family == AF_INET) {
      found = sameNetwork(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr,
                          &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr,
                          &reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr, sizeof(in_addr));
    } else {
      found = sameNetwork(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr,
                          &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr,
                          &reinterpret_cast<const sockaddr_in6*>(i->ifa_netmask)->sin6_addr, sizeof(in6_addr));
    }
  }
  ::freeifaddrs(interfaces);
  return found;
}

// The address of a literal IPv4 or IPv6 host, nullopt for anything else.
std::optional<sockaddr_storage> literalAddress(const std::string& host, int port) {
  // Both pointers view this one zeroed storage. No name is looked up, so "localhost" gives nullopt
  // here and has to be translated by the caller.
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    return storage;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    return storage;
  }
  return std::nullopt;
}

// Writes everything, waiting for room until the deadline.
bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  // Empty input succeeds at once, even past the deadline, so callers need not check whether there
  // is anything to send.
  while (!bytes.empty()) {
    if (Clock::now() >= deadline) return false;
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, kPollMillis) <= 0) continue;
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process. MSG_DONTWAIT keeps a large send from blocking past the deadline.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    // A send may take just part of the bytes; the rest goes in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

ForwardProxy::ForwardProxy(ProxySettings settings) : settings_(std::move(settings)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // With port 0 the system picks a free port, and getsockname below reads back which one.
  address.sin_port = htons(static_cast<std::uint16_t>(settings_.ListenPort));
  socklen_t length = sizeof address;
  // The steps run in order and stop at the first failure. In that case port_ and url_ are not set
  // here and no thread starts.
  if (listener_ < 0 || inet_pton(AF_INET, settings_.ListenAddress.c_str(), &address.sin_addr) != 1 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  url_ = "http://" + settings_.ListenAddress + ":" + std::to_string(port_);
  // Started last, because serve needs the listener to be open.
  thread_ = std::thread([this] { serve(); });
}

ForwardProxy::~ForwardProxy() {
  stop_ = true;
  // The thread polls listener_, so it must have ended before the descriptor is closed.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::vector<std::string> ForwardProxy::RequestLines() const {
  // The result is a copy made under the lock, so callers can read it while connections add more
  // lines.
  std::lock_guard lock(mutex_);
  return requestLines_;
}

std::optional<sockaddr_storage> ForwardProxy::destination(const std::string& host, int port) const {
  if (settings_.UpstreamPort) return literalAddress("127.0.0.1", *settings_.UpstreamPort);
  std::string address = host == "localhost" ? "127.0.0.1" : host;
  // An entry in Hosts takes precedence, even over the built-in meaning of localhost.
  if (const auto known = settings_.Hosts.find(host); known != settings_.Hosts.end()) address = known->second;
  std::optional<sockaddr_storage> found = literalAddress(address, port);
  // An address outside the loopback networks is treated like an unknown host, and the client gets
  // 502.
  if (found && !onLoopbackInterface(*found)) return std::nullopt;
  return found;
}

void ForwardProxy::serve() {
  // Members are destroyed in reverse order, so Thread is joined while the Done flag that it writes
  // still exists.
  struct Connection {
    std::atomic<bool> Done{false};
    std::jthread Thread;
  };
  // A list keeps its elements in place while others come and go, which the reference to Done held
  // by each thread depends on. Leaving serve destroys the list and so joins the remaining threads.
  std::list<Connection> connections;
  while (!stop_) {
    // Erasing joins the thread, which has set Done as its last step, so this hardly waits.
    std::erase_if(connections, [](const Connection& c) { return c.Done.load(); });
    // At the limit, the next clients wait in the listen queue.
    if (connections.size() >= settings_.Limits.Connections) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMillis));
      continue;
    }
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMillis) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // The element is created before its thread, which needs the address of its flag.
    Connection& connection = connections.emplace_back();
    connection.Thread = std::jthread([this, client, &done = connection.Done] {
      handle(client);
      done = true;
    });
  }
}

void ForwardProxy::handle(int client) {
  // One deadline covers the whole connection, from the head to the last relayed byte.
  const Clock::time_point deadline = Clock::now() + settings_.Limits.Connection;
  const auto live = [&] { return !stop_ && Clock::now() < deadline; };

  std::string received;
  std::size_t headEnd = std::string::npos;
  char buffer[16 << 10];
  while (live() && headEnd == std::string::npos && received.size() <= kMaxHeadBytes) {
    pollfd readable{client, POLLIN, 0};
    if (::poll(&readable, 1, kPollMillis) <= 0) continue;
    const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    // The client closed or failed before its head was complete; it is then closed without an
    // answer.
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
    // Searches all the text so far, so an end mark split across two reads is still found.
    headEnd = received.find("\r\n\r\n");
  }
  if (headEnd == std::string::npos) {
    ::close(client);
    return;
  }
  std::string requestLine;
  // Keeps the CRLF of the last header line and leaves out the blank line after it.
  const std::optional<Upstream> upstream = readRequest(received.substr(0, headEnd + 2), requestLine);
  {
    // Recorded before an answer is sent, so a client that has its answer can already find its line
    // in RequestLines.
    std::lock_guard lock(mutex_);
    requestLines_.push_back(requestLine);
  }
  if (!upstream) {
    sendAll(client, kBadRequest, deadline);
    ::close(client);
    return;
  }
  const std::optional<sockaddr_storage> address = destination(upstream->Host, upstream->Port);
  // -1 stands both for a refused destination and for a failed socket call, so one check covers
  // them.
  const int server = address ? ::socket(address->ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  const socklen_t addressLength =
      address && address->ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  // address is read here just when server is valid, which implies that it holds a value.
  if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&*address), addressLength) != 0) {
    sendAll(client, kBadGateway, deadline);
    if (server >= 0) ::close(server);
    ::close(client);
    return;
  }

  // What came after the head (a request body's start) follows it to the server.
  const std::string_view early = std::string_view(received).substr(headEnd + 4);
  // A tunnel client must hear that the connection stands before server bytes reach it. Otherwise
  // the server gets the rewritten head, closed by the blank line, and then the early bytes.
  bool ready = upstream->Tunnel
                   ? sendAll(client, kEstablished, deadline) && sendAll(server, early, deadline)
                   : sendAll(server, upstream->Head + "\r\n", deadline) && sendAll(server, early, deadline);

  // Both ways at once until both ends have finished, or a limit is reached.
  std::size_t relayed = 0;
  bool clientDone = false;
  bool serverDone = false;
  // The byte limit counts both directions and is checked between rounds, so a round can pass it by
  // up to two buffers.
  while (ready && live() && !(clientDone && serverDone) && relayed <= settings_.Limits.Bytes) {
    // A finished side asks for no input, since its end of stream would otherwise count as readable
    // in each round.
    pollfd ends[2] = {{client, static_cast<short>(clientDone ? 0 : POLLIN), 0},
                      {server, static_cast<short>(serverDone ? 0 : POLLIN), 0}};
    if (::poll(ends, 2, kPollMillis) <= 0) continue;
    for (int i = 0; i < 2 && ready; ++i) {
      // Hang-ups and errors also set revents; the recv below then tells which of them it was.
      if (ends[i].revents == 0) continue;
      const int from = ends[i].fd;
      const int to = from == client ? server : client;
      const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
      if (got <= 0) {
        // One end has finished sending: the other learns it, and may still answer.
        ::shutdown(to, SHUT_WR);
        (from == client ? clientDone : serverDone) = true;
        // A plain end of stream leaves the other direction running, while an error ends the relay.
        ready = got == 0;
        continue;
      }
      relayed += static_cast<std::size_t>(got);
      ready = sendAll(to, std::string_view(buffer, static_cast<std::size_t>(got)), deadline);
    }
  }
  ::close(server);
  ::close(client);
}

}  // namespace quorvane::testing
