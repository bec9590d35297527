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

namespace {

// The first phase of a failed exchange that never ended. curl's timer of a phase stays 0 until
// the phase is over, but its connect timer waits for the TLS handshake too: the connection's
// address, known only once TCP is established, tells the two apart. Past the handshake, what was
// missing is the answer.
std::string failedPhase(const platform::http::Response& response, bool tls) {
  if (response.Phases.NameResolved.count() == 0) return "dns";
  if (response.RemoteAddress.empty()) return "tcp";
  if (tls && response.Phases.TLSDone.count() == 0) return "tls";
  return "ttfb";
}

bool isRedirect(int status) { return status >= 300 && status < 400; }

std::string failureKind(platform::http::FailureCause cause) {
  using platform::http::FailureCause;
  switch (cause) {
    case FailureCause::Timeout:
      return "timeout";
    case FailureCause::Refused:
      return "refused";
    case FailureCause::Reset:
      return "reset";
    case FailureCause::Certificate:
      return "certificate";
    case FailureCause::TLS:
      return "tls";
    case FailureCause::Name:
      return "name";
    case FailureCause::None:  // a failure the transfer did not name
    case FailureCause::Other:
      break;
  }
  return "other";
}

}  // namespace

ExchangeFacts exchangeFacts(const std::string& url, const platform::http::Response& response, bool failed) {
  ExchangeFacts facts;
  facts.StatusCode = response.StatusCode;
  facts.RemoteAddress = response.RemoteAddress;
  if (isRedirect(response.StatusCode) && !response.RedirectURL.empty()) {
    facts.RedirectHost = platform::http::SplitURL(response.RedirectURL).Value.Host;
  }
  if (failed && response.StatusCode == 0) {
    facts.FailedPhase = failedPhase(response, platform::http::SplitURL(url).Value.Scheme == "https");
    facts.FailureKind = failureKind(response.Failure);
  }
  return facts;
}

}  // namespace quorvane::apphealth
