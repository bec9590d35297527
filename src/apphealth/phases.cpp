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
  // Both ends of a phase must have been reached; curl reports 0 for an end it never saw. The
  // end of name resolution is always reached, even when it took no time at all.
  const auto upTo = [&](nanoseconds from, nanoseconds to) { return to > zero ? std::max(zero, to - from) : zero; };
  const auto between = [&](nanoseconds from, nanoseconds to) { return from > zero ? upTo(from, to) : zero; };
  report::TraceResult trace;
  trace.TotalDuration = total;
  trace.DNSLookup = nameResolved ? timers.NameResolved : zero;
  trace.TCPConnection = upTo(timers.NameResolved, timers.Connected);
  trace.TLSHandshake = between(timers.Connected, timers.TLSDone);
  trace.ServerProcessing = between(timers.Connected, timers.FirstByte);
  trace.ContentTransfer = between(timers.FirstByte, total);
  return trace;
}

}  // namespace quorvane::apphealth
