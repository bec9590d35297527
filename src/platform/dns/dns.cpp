#include "platform/dns/dns.hpp"
#include "platform/dns/dns_internal.hpp"

#include <ares.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>

namespace quorvane::platform::dns {
namespace {

constexpr int kDNSPort = 53;

struct ChannelDeleter {
  void operator()(ares_channel channel) const { ares_destroy(channel); }
};
using Channel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelDeleter>;

// "10.1.1.2:53", "[2001:db8::1]:53", as the error texts name the server.
std::string serverEndpoint(const std::string& server) {
  if (server.find(':') != std::string::npos) return "[" + server + "]:" + std::to_string(kDNSPort);
  return server + ":" + std::to_string(kDNSPort);
}

}  // namespace

bool parseServer(const std::string& server, ServerAddress& parsed) {
  ares_addr_port_node& node = parsed.node;
  node = {};
  // inet_pton and if_nametoindex read up to a NUL byte: what follows it would go unread, and the
  // server asked would not be the one named.
  if (server.find('\0') != std::string::npos) return false;
  node.udp_port = kDNSPort;
  node.tcp_port = kDNSPort;
  if (inet_pton(AF_INET, server.c_str(), &node.addr.addr4) == 1) {
    node.family = AF_INET;
    return true;
  }
  const std::size_t percent = server.find('%');
  if (inet_pton(AF_INET6, server.substr(0, percent).c_str(), &node.addr.addr6) != 1) return false;
  node.family = AF_INET6;
  if (percent == std::string::npos) return true;
  const std::string zone = server.substr(percent + 1);
  parsed.scope = if_nametoindex(zone.c_str());
  if (parsed.scope == 0) {
    const auto [end, ec] = std::from_chars(zone.data(), zone.data() + zone.size(), parsed.scope);
    if (ec != std::errc() || end != zone.data() + zone.size()) parsed.scope = 0;
  }
  return parsed.scope != 0;
}

namespace {

// c-ares keeps no zone with a server address, so its sockets are connected through these
// functions, which give an IPv6 destination without a scope the server's own.
ares_socket_t openScopedSocket(int domain, int type, int protocol, void*) { return socket(domain, type, protocol); }

int closeScopedSocket(ares_socket_t fd, void*) { return close(fd); }

int connectScoped(ares_socket_t fd, const sockaddr* address, ares_socklen_t length, void* server) {
  if (address->sa_family != AF_INET6 || length < sizeof(sockaddr_in6)) return connect(fd, address, length);
  sockaddr_in6 scoped{};
  std::memcpy(&scoped, address, sizeof scoped);
  if (scoped.sin6_scope_id == 0) scoped.sin6_scope_id = static_cast<const ServerAddress*>(server)->scope;
  return connect(fd, reinterpret_cast<const sockaddr*>(&scoped), sizeof scoped);
}

ares_ssize_t receiveScoped(ares_socket_t fd, void* buffer, std::size_t size, int flags, sockaddr* from,
                           ares_socklen_t* fromLength, void*) {
  return recvfrom(fd, buffer, size, flags, from, fromLength);
}

ares_ssize_t sendScoped(ares_socket_t fd, const iovec* parts, int count, void*) { return writev(fd, parts, count); }

constexpr ares_socket_functions kScopedSockets = {openScopedSocket, closeScopedSocket, connectScoped, receiveScoped,
                                                  sendScoped};

// A resolver that asks only the given server, over UDP (a truncated answer is taken as it is,
// never retried over TCP), with no search domains, no hosts file and no sorting of its own.
std::pair<Channel, int> newChannel(const ServerAddress& server, const LookupOptions& options) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { ares_library_init(ARES_LIB_INIT_ALL); });

  ares_options opts{};
  opts.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES | ARES_FLAG_IGNTC;
  opts.timeout = static_cast<int>(options.AttemptTimeout.count());
  opts.tries = 1;  // attempts are repeated by LookupIP so that each keeps the same limit
  opts.ndomains = 0;
  opts.domains = nullptr;
  opts.nsort = 0;
  opts.sortlist = nullptr;
  char lookups[] = "b";
  opts.lookups = lookups;
  const int mask =
      ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_DOMAINS | ARES_OPT_SORTLIST | ARES_OPT_LOOKUPS;

  ares_channel raw = nullptr;
  int status = ares_init_options(&raw, &opts, mask);
  Channel channel(raw);
  if (status != ARES_SUCCESS) return {nullptr, status};
  ares_addr_port_node only = server.node;
  only.next = nullptr;
  status = ares_set_servers_ports(channel.get(), &only);
  if (status != ARES_SUCCESS) return {nullptr, status};
  if (server.scope != 0) ares_set_socket_functions(channel.get(), &kScopedSockets, const_cast<ServerAddress*>(&server));
  return {std::move(channel), ARES_SUCCESS};
}

struct Answer {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::string> addresses;
};

void collect(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto* answer = static_cast<Answer*>(arg);
  answer->done = true;
  answer->status = status;
  if (result == nullptr) return;
  for (const ares_addrinfo_node* node = result->nodes; node != nullptr; node = node->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = nullptr;
    if (node->ai_family == AF_INET) {
      address = &reinterpret_cast<const sockaddr_in*>(node->ai_addr)->sin_addr;
    } else if (node->ai_family == AF_INET6) {
      address = &reinterpret_cast<const sockaddr_in6*>(node->ai_addr)->sin6_addr;
    }
    if (address != nullptr && inet_ntop(node->ai_family, address, text, sizeof text) != nullptr) {
      answer->addresses.emplace_back(text);
    }
  }
  ares_freeaddrinfo(result);
}

// Drives the channel's sockets and timers until every query on it has ended.
void runUntilDone(ares_channel channel, const Answer& answer) {
  while (!answer.done) {
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> fds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
      if (events != 0) fds.push_back({sockets[i], events, 0});
    }
    timeval wait{};
    const timeval* limit = ares_timeout(channel, nullptr, &wait);
    const int waitMs = limit == nullptr ? -1 : static_cast<int>(limit->tv_sec * 1000 + (limit->tv_usec + 999) / 1000);
    if (fds.empty() && limit == nullptr) return;  // nothing left to wait for
    const int ready = poll(fds.data(), fds.size(), waitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // timers only
      continue;
    }
    for (const pollfd& fd : fds) {
      const bool readable = (fd.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      const bool writable = (fd.revents & POLLOUT) != 0;
      if (readable || writable) {
        ares_process_fd(channel, readable ? fd.fd : ARES_SOCKET_BAD, writable ? fd.fd : ARES_SOCKET_BAD);
      }
    }
  }
}

// What a failed lookup means to the caller, from c-ares' status.
common::ErrorKind lookupErrorKind(int status) {
  switch (status) {
    case ARES_ETIMEOUT:
      return common::ErrorKind::Timeout;
    case ARES_ENOTFOUND:  // the server says the name does not exist
      return common::ErrorKind::NotFound;
    default:
      return common::ErrorKind::Failure;
  }
}

}  // namespace

common::Result<std::vector<std::string>> LookupIP(const std::string& name, const std::string& server,
                                                  const LookupOptions& options) {
  const std::string prefix = "lookup " + name + " on " + serverEndpoint(server) + ": ";
  ServerAddress address;
  if (!parseServer(server, address)) {
    return {{}, common::Error(prefix + "endereço de servidor DNS inválido", common::ErrorKind::Technical)};
  }

  // Declared before the channel, so that the address its sockets read and the answer a query
  // still pending is told about on destruction outlive it.
  Answer answer;
  auto [channel, status] = newChannel(address, options);
  if (!channel) return {{}, common::Error(prefix + ares_strerror(status), common::ErrorKind::Technical)};

  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  for (int attempt = 0; attempt < std::max(options.Attempts, 1); ++attempt) {
    answer = {};
    ares_getaddrinfo(channel.get(), name.c_str(), nullptr, &hints, collect, &answer);
    runUntilDone(channel.get(), answer);
    if (answer.status != ARES_ETIMEOUT) break;
  }
  if (!answer.done) return {{}, common::Error(prefix + "consulta DNS interrompida")};
  if (answer.status != ARES_SUCCESS) {
    return {{}, common::Error(prefix + ares_strerror(answer.status), lookupErrorKind(answer.status))};
  }
  return {std::move(answer.addresses), {}};
}

}  // namespace quorvane::platform::dns
