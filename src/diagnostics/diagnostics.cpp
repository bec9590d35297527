/*
 * Binds the suite's collector table to the production collectors and starts a run with it. Run
 * builds the table from the configuration and hands it to runSuite, which reaches the network and
 * the system through these entries alone, so another table can stand in for them.
 */
#include "diagnostics/diagnostics.hpp"

#include <memory>

#include "diagnostics/runner.hpp"
#include "diagnostics/speedtest_driver.hpp"
#include "preflight/preflight.hpp"
#include "statuspage/statuspage.hpp"

namespace quorvane::diagnostics {
namespace {

constexpr std::chrono::seconds kStatusPageTimeout{5};

}  // namespace

Collectors DefaultCollectors(const SuiteConfig& config) {
  // The CaptureStatus lambda holds a share of this collector, which keeps it alive after this
  // function returns; copies of the table capture through the same one.
  auto statusPage =
      std::make_shared<statuspage::Collector>(statuspage::NewCollector(config.StatusPageURL, kStatusPageTimeout));
  return Collectors{
      .CheckTools = preflight::Check,
      .GetMetrics = sysmetrics::GetMetrics,
      .RunNetHealth = [](const config::NetworkCatalogue& c) { return nethealth::Run(c); },
      .CheckEndpoints = apphealth::CheckEndpoints,
      .RunVelocimetroSuite =
          [timing = config.SpeedTest](const std::string& url, const std::string& sessionID, const std::string& apiKey) {
            return runVelocimetroSuite(url, sessionID, apiKey, timing);
          },
      .QuickCheckVelocimetro = [](const std::string& url) { return quickCheckVelocimetro(url); },
      .ProbeProxy = [](const apphealth::ProxyConfig& proxy,
                       const std::string& url) { return apphealth::ProbeThroughProxy(proxy, url); },
      .RunPublicSpeedtest = [] { return publicspeedtest::Run(); },
      .RunDeepHealth = deephealth::Run,
      .CaptureStatus = [statusPage](std::string_view stepID) { return statusPage->Capture(stepID); },
  };
}

RunResult Run(const std::vector<std::int64_t>& selection, common::Channel<Progress>& progress,
              const SuiteConfig& config) {
  // The temporary table lives until runSuite returns, which matters because the suite keeps only a
  // reference to it.
  return runSuite(selection, progress, config, DefaultCollectors(config));
}

}  // namespace quorvane::diagnostics
