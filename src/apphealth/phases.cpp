#include "apphealth/phases.hpp"

#include <arpa/inet.h>

#include <algorithm>

namespace quorvane::apphealth {

namespace {

// "scheme://user@host:port/path?query" -> "host:port" without the user part.
std::string authorityOf(const std::string& url) {
  const std::size_t schemeEnd = url.find("://");
  const std::size_t start = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  const std::size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  return authority;
}

}  // namespace

bool hostIsIPLiteral(const std::string& url) {
  const std::string authority = authorityOf(url);
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    // Drop a zone identifier ("%25eth0"): it names an interface, not a host.
    std::string address = authority.substr(1, close - 1);
    address = address.substr(0, address.find('%'));
    in6_addr parsed{};
    return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
  }
  const std::string host = authority.substr(0, authority.find(':'));
  in_addr parsed{};
  return inet_pton(AF_INET, host.c_str(), &parsed) == 1;
}

report::TraceResult tracePhases(const platform::http::Timings& timers, std::chrono::nanoseconds total,
                                bool nameResolved) {
  using std::chrono::nanoseconds;
  const nanoseconds zero{0};
  // Both ends of a phase must have been reached; curl reports 0 for an end it never saw.
  const auto between = [&](nanoseconds from, bool fromReached, nanoseconds to) {
    return fromReached && to > zero ? std::max(zero, to - from) : zero;
  };
  report::TraceResult trace;
  trace.TotalDuration = total;
  trace.DNSLookup = nameResolved ? timers.NameResolved : zero;
  trace.TCPConnection = between(timers.NameResolved, true, timers.Connected);
  trace.TLSHandshake = between(timers.Connected, timers.Connected > zero, timers.TLSDone);
  trace.ServerProcessing = between(timers.Connected, timers.Connected > zero, timers.FirstByte);
  trace.ContentTransfer = between(timers.FirstByte, timers.FirstByte > zero, total);
  return trace;
}

}  // namespace quorvane::apphealth
