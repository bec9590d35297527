#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "config/config.hpp"
#include "report/report.hpp"

namespace quorvane::apphealth {

// Step 3: one traced GET per endpoint, all at once, each limited to timeout.
common::Result<std::vector<report::EndpointResult>> CheckEndpoints(
    const std::vector<config::QuickCheckEntry>& endpoints, std::chrono::nanoseconds timeout);

// What one exchange showed of the way to its server beyond its phase times; kept whether it
// succeeded or failed, as evidence of where a fault lies.
struct ExchangeFacts {
  int StatusCode = 0;         // 0 without an answer
  std::string RedirectHost;   // the host a redirect answer points to (never followed)
  std::string FailedPhase;    // "dns", "tcp", "tls" or "ttfb" where a failed exchange stopped
  std::string RemoteAddress;  // the address connected to, empty when no connection was made
  // Why a failed exchange got no answer: "timeout", "refused", "reset", "certificate", "tls",
  // "name" or "other"; empty when an answer came.
  std::string FailureKind;
};

// Named rather than a Result: the trace and the facts are two values that travel together.
struct TraceOutcome {
  report::TraceResult Trace;  // all zero when Err is set
  ExchangeFacts Facts;
  common::Error Err;
};

// One traced GET of url within timeout, its body read and dropped. An empty session
// identifier or API key leaves its header out.
TraceOutcome RunTrace(const std::string& url, std::chrono::nanoseconds timeout, const std::string& sessionID,
                      const std::string& apiKey);

// The environment's proxy, as the run's settings read it.
struct ProxyConfig {
  std::vector<std::string> Variables;  // the names of the proxy variables set; empty: no proxy
  std::string URL;                     // the proxy for https; it may hold a user name and password: never shown
};

// What the report keeps of the proxy: the variables set and the proxy's host and port, never its
// value or credentials; nothing when no proxy variable is set.
std::optional<report::ProxySettings> DescribeProxy(const ProxyConfig& proxy);

inline constexpr std::chrono::seconds kProxyProbeTimeout{10};

// One GET of url through the proxy within timeout, ended at the answer's headers: the body is not
// needed and is dropped unread.
report::ProxyProbe ProbeThroughProxy(const ProxyConfig& proxy, const std::string& url,
                                     std::chrono::nanoseconds timeout = kProxyProbeTimeout);

}  // namespace quorvane::apphealth
