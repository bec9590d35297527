/*
 * Decides whether the direct way reached any service and, if not, tries one service through the
 * environment's proxy. The report's proxy record is both the place for the result and the mark
 * that the probe was made, so several steps may ask for it and at most one result is stored.
 */
#include "diagnostics/proxy_probe.hpp"

#include <algorithm>

#include "common/format.hpp"
#include "common/log.hpp"

namespace quorvane::diagnostics {

namespace {

// The URL of the catalogue's first service; empty when it holds only the sanity check.
std::string firstServiceURL(const std::vector<config::QuickCheckEntry>& endpoints) {
  const auto service = std::find_if(endpoints.begin(), endpoints.end(), [](const auto& e) { return !e.SanityCheck; });
  return service != endpoints.end() ? service->URL : "";
}

}  // namespace

bool noServiceAnswered(const std::optional<std::vector<report::EndpointResult>>& results) {
  // No list means the check gathered nothing, which says nothing about the services.
  if (!results) return false;
  bool anyService = false;
  for (const report::EndpointResult& result : *results) {
    if (result.IsSanityCheck) continue;
    // Any HTTP status is an answer, even an error: services with 0 and 503 give false, with 0 and
    // 0 true. With the sanity check alone the result is false.
    if (result.StatusCode != 0) return false;
    anyService = true;
  }
  return anyService;
}

void probeProxyOnce(report::FullReport& report, const SuiteConfig& config, const Collectors& collectors) {
  if (!report.Proxy || report.Proxy->Probe || config.Proxy.URL.empty()) return;
  const std::string url = firstServiceURL(config.Endpoints);
  if (url.empty()) return;
  report::ProxyProbe probe = collectors.ProbeProxy(config.Proxy, url);
  // Host and port only: the proxy's value may hold its credentials.
  const report::ProxySettings& proxy = *report.Proxy;
  if (probe.Error.empty()) {
    common::Logf("INFO (diagnostics): Sondagem pelo proxy do ambiente (%s:%d): %s respondeu HTTP %d em %s.", proxy.Host,
                 proxy.Port, url, probe.StatusCode, common::FormatDuration(probe.TotalTime));
  } else {
    common::Logf("WARN (diagnostics): Sondagem pelo proxy do ambiente (%s:%d) falhou: %s", proxy.Host, proxy.Port,
                 probe.Error);
  }
  // Moved last because the log lines above still read the probe; once set, it makes later calls
  // return at the first test.
  report.Proxy->Probe = std::move(probe);
}

}  // namespace quorvane::diagnostics
