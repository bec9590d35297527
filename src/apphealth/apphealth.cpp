#include "apphealth/apphealth.hpp"

#include "common/fanout.hpp"

namespace quorvane::apphealth {

namespace {

// Traces one endpoint, without session or key; only a technical failure comes back as an
// error, any other is the endpoint's result.
common::Result<report::EndpointResult> checkEndpoint(const config::QuickCheckEntry& endpoint,
                                                     std::chrono::nanoseconds timeout) {
  const auto [trace, facts, err] = RunTrace(endpoint.URL, timeout, "", "");
  report::EndpointResult result{
      .URL = endpoint.URL,
      .IsSanityCheck = endpoint.SanityCheck,
      .Status = "200 OK",
      .Error = "",
      .TotalTime = trace.TotalDuration,
      .DNSLookup = trace.DNSLookup,
      .TCPConnection = trace.TCPConnection,
      .TLSHandshake = trace.TLSHandshake,
      .ServerProcessing = trace.ServerProcessing,
      .ContentTransfer = trace.ContentTransfer,
      .StatusCode = facts.StatusCode,
      .RedirectHost = facts.RedirectHost,
      .FailedPhase = facts.FailedPhase,
      .RemoteAddress = facts.RemoteAddress,
      .FailureKind = facts.FailureKind,
  };
  if (err) {
    if (err.Is(common::ErrorKind::Technical)) return {{}, err};
    result.Status = "DOWN";
    result.Error = err.Message();
  }
  return {std::move(result), {}};
}

}  // namespace

common::Result<std::vector<report::EndpointResult>> CheckEndpoints(
    const std::vector<config::QuickCheckEntry>& endpoints, std::chrono::nanoseconds timeout) {
  if (endpoints.empty()) return {{}, common::Error("nenhum endpoint configurado para o teste AppHealth")};

  // One worker per endpoint: every request starts at once.
  auto [results, err] = common::FanOut(endpoints, endpoints.size(), [timeout](const config::QuickCheckEntry& endpoint) {
    return checkEndpoint(endpoint, timeout);
  });
  return {std::move(results), std::move(err)};
}

}  // namespace quorvane::apphealth
