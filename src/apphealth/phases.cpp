#include "apphealth/phases.hpp"

#include <arpa/inet.h>

#include <algorithm>

namespace quorvane::apphealth {

bool hostIsIPLiteral(const std::string& url) {
  const auto [parts, err] = platform::http::SplitURL(url);
  const std::string& host = parts.Host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr parsed{};
    return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &parsed) == 1;
  }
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
