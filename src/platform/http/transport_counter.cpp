// The kernel's own header: glibc's tcp_info stops before the byte counts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/http/http_internal.hpp"

namespace quorvane::platform::http {

namespace {

// One end of a connection, written as curl writes it.
struct End {
  std::string Address;
  long Port = 0;

  // Address text and port must both match, since two connections to one server differ only in
  // their local port.
  bool operator==(const End&) const = default;
};

// An address family other than IPv4 and IPv6 gives an empty End with port 0. Ports arrive in
// network byte order, hence ntohs.
End endOf(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return {text, ntohs(v4.sin_port)};
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    return {text, ntohs(v6.sin6_port)};
  }
  return {};
}

// The caller picks the near or far end by passing getsockname or getpeername. A descriptor that is
// no socket, or has no peer, makes the call fail and yields an empty End.
End socketEnd(int socket, int (*name)(int, sockaddr*, socklen_t*)) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (name(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return endOf(address);
}

// Whatever curl cannot tell stays at its default, an empty address or port 0.
End curlEnd(CURL* easy, CURLINFO address, CURLINFO port) {
  char* text = nullptr;
  End end;
  if (curl_easy_getinfo(easy, address, &text) == CURLE_OK && text != nullptr) end.Address = text;
  curl_easy_getinfo(easy, port, &end.Port);
  return end;
}

// What the connection counted from start to end, with its round trips as they stood at the end.
TransportHealth between(const TransportHealth& start, const TransportHealth& end) {
  // Counters only grow, so a difference gives the interval's share: 1000 bytes sent at the start
  // and 5000 at the end make 4000. Round trips are measurements, not running totals, and cannot be
  // subtracted.
  return {.BytesSent = end.BytesSent - start.BytesSent,
          .BytesRetransmitted = end.BytesRetransmitted - start.BytesRetransmitted,
          .DataSegmentsIn = end.DataSegmentsIn - start.DataSegmentsIn,
          .OutOfOrderIn = end.OutOfOrderIn - start.OutOfOrderIn,
          .SmoothedRTT = end.SmoothedRTT,
          .MinRTT = end.MinRTT};
}

}  // namespace

void AddTo(std::optional<TransportHealth>& total, const TransportHealth& part) {
  if (!total) {
    total = part;
    return;
  }
  // Zero stands for no round trip measured yet, so it must not win as the minimum: 0 and 20 ms
  // give 20 ms, while 30 ms and 20 ms give 20 ms.
  auto lowerSeen = [](std::chrono::nanoseconds x, std::chrono::nanoseconds y) {
    if (x.count() == 0) return y;
    if (y.count() == 0) return x;
    return std::min(x, y);
  };
  total = TransportHealth{.BytesSent = total->BytesSent + part.BytesSent,
                          .BytesRetransmitted = total->BytesRetransmitted + part.BytesRetransmitted,
                          .DataSegmentsIn = total->DataSegmentsIn + part.DataSegmentsIn,
                          .OutOfOrderIn = total->OutOfOrderIn + part.OutOfOrderIn,
                          .SmoothedRTT = std::max(total->SmoothedRTT, part.SmoothedRTT),
                          .MinRTT = lowerSeen(total->MinRTT, part.MinRTT)};
}

// The connection must not be null. A later call replaces both the baseline and the connection, so
// counts of an earlier one are dropped.
void HealthWatch::Seen(std::shared_ptr<const TransportCounter> connection) {
  // Sampled before the move on the next line, which empties the parameter.
  atStart_ = connection->Sample();
  connection_ = std::move(connection);
}

std::optional<TransportHealth> HealthWatch::Finish() {
  if (!connection_ || !atStart_ || !atStart_->Health) return std::nullopt;
  const std::optional<TransportSample> atEnd = connection_->Sample();
  // Lets go of the descriptor as soon as the last reading is taken; another Finish then returns
  // none until Seen is called again.
  connection_.reset();
  if (!atEnd || !atEnd->Health) return std::nullopt;
  return between(*atStart_->Health, *atEnd->Health);
}

// Closes the counter's own descriptor; one that curl holds for the same connection is unaffected.
TransportCounter::~TransportCounter() { close(socket_); }

std::optional<TransportSample> TransportCounter::Sample() const {
  tcp_info info{};
  socklen_t length = sizeof info;
  // The kernel sets length to the bytes it filled in, which the checks below use to tell which
  // fields exist.
  if (getsockopt(socket_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
  // A kernel too old to count acknowledged bytes gives a shorter record.
  if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return std::nullopt;
  TransportSample sample{.At = std::chrono::steady_clock::now(),
                         .BytesAcked = static_cast<std::int64_t>(info.tcpi_bytes_acked),
                         .Health = std::nullopt};
  // This field lies furthest into the record of those read here, so a length that reaches its end
  // covers the others too.
  if (length >= offsetof(tcp_info, tcpi_rcv_ooopack) + sizeof info.tcpi_rcv_ooopack) {
    using std::chrono::microseconds;
    // The kernel reports both round trips in microseconds.
    sample.Health = TransportHealth{.BytesSent = static_cast<std::int64_t>(info.tcpi_bytes_sent),
                                    .BytesRetransmitted = static_cast<std::int64_t>(info.tcpi_bytes_retrans),
                                    .DataSegmentsIn = info.tcpi_data_segs_in,
                                    .OutOfOrderIn = info.tcpi_rcv_ooopack,
                                    .SmoothedRTT = microseconds(info.tcpi_rtt),
                                    .MinRTT = microseconds(info.tcpi_min_rtt)};
  }
  return sample;
}

// curl names a transfer's socket only once the transfer is over: while it goes, the socket is the
// descriptor whose two ends are the ones curl names.
std::shared_ptr<const TransportCounter> countTransport(CURL* easy) {
  const End local = curlEnd(easy, CURLINFO_LOCAL_IP, CURLINFO_LOCAL_PORT);
  // Port 0 means there is no connection yet. Stopping here also keeps the empty End of a
  // non-socket descriptor from matching below.
  if (local.Port == 0) return nullptr;
  const End peer = curlEnd(easy, CURLINFO_PRIMARY_IP, CURLINFO_PRIMARY_PORT);
  std::error_code ec;
  // The error_code forms keep a failed directory read from throwing; the loop just ends and no
  // counter is returned.
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    int socket = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), socket).ec != std::errc()) continue;
    if (socketEnd(socket, getsockname) != local || socketEnd(socket, getpeername) != peer) continue;
    // The duplicate keeps the connection readable after curl closes its own descriptor, and
    // close-on-exec keeps it out of programs the process starts.
    const int own = fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return nullptr;
    auto counter = std::make_shared<const TransportCounter>(own);
    // A trial reading, so that callers get no counter that cannot count; on failure the counter's
    // destructor closes the duplicate.
    if (!counter->Sample()) return nullptr;
    return counter;
  }
  return nullptr;
}

}  // namespace quorvane::platform::http
