#include "apphealth/apphealth.hpp"

#include <thread>

#include "common/channel.hpp"

namespace quorvane::apphealth {

namespace {

// Traces one endpoint and delivers its result; only a technical failure comes back as an error.
common::Error checkEndpoint(const EndpointConfig& endpoint, std::chrono::nanoseconds timeout,
                            const std::string& sessionID, common::Channel<report::EndpointResult>& results) {
  const auto [trace, err] = RunTrace(endpoint.URL, timeout, sessionID, "");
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
  };
  if (err) {
    if (err.Is(common::ErrorKind::Technical)) return err;
    result.Status = "DOWN";
    result.Error = err.Message();
  }
  results.Send(std::move(result));
  return {};
}

}  // namespace

CheckResult CheckEndpoints(const std::vector<EndpointConfig>& endpoints, std::chrono::nanoseconds timeout) {
  if (endpoints.empty()) return {{}, common::Error("nenhum endpoint configurado para o teste AppHealth")};

  common::Channel<report::EndpointResult> results(endpoints.size());
  common::Channel<common::Error> errors(endpoints.size());
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(endpoints.size());
    for (const EndpointConfig& endpoint : endpoints) {
      tasks.emplace_back([&endpoint, timeout, &results, &errors] {
        if (common::Error err = checkEndpoint(endpoint, timeout, "", results)) errors.Send(std::move(err));
      });
    }
  }  // every task joined here
  results.Close();
  errors.Close();

  if (std::optional<common::Error> first = errors.Receive()) return {{}, *first};
  CheckResult checked;
  while (std::optional<report::EndpointResult> result = results.Receive()) checked.Results.push_back(*result);
  return checked;
}

}  // namespace quorvane::apphealth
