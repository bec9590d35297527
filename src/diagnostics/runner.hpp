#pragma once

// The suite runner with its collectors passed in, so that tests can run it on fakes.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apphealth/apphealth.hpp"
#include "deephealth/deephealth.hpp"
#include "diagnostics/diagnostics.hpp"
#include "nethealth/nethealth.hpp"
#include "publicspeedtest/publicspeedtest.hpp"
#include "sysmetrics/sysmetrics.hpp"

namespace quorvane::diagnostics {

// Named rather than a Result: whether the server answered the pre-test is a fact of its own,
// which the runner reads beside the result and the error.
struct VelocimetroOutcome {
  report::VelocimetroResult Result;
  common::Error Err;
  bool ServerUnanswered = false;  // the pre-test got no answer from the server
};

struct Collectors {
  std::function<report::Capabilities()> CheckTools;
  std::function<common::Result<report::Metrics>()> GetMetrics;
  std::function<common::Result<report::NetworkHealth>(const config::NetworkCatalogue&)> RunNetHealth;
  std::function<common::Result<std::vector<report::EndpointResult>>(const std::vector<config::QuickCheckEntry>&,
                                                                    std::chrono::nanoseconds)>
      CheckEndpoints;
  std::function<VelocimetroOutcome(const std::string& url, const std::string& sessionID, const std::string& apiKey)>
      RunVelocimetroSuite;
  std::function<bool(const std::string& url)> QuickCheckVelocimetro;
  std::function<report::ProxyProbe(const apphealth::ProxyConfig&, const std::string& url)> ProbeProxy;
  std::function<publicspeedtest::RunResult()> RunPublicSpeedtest;
  std::function<common::Result<std::vector<report::DeepHealthResult>>(const config::DeepCatalogue&)> RunDeepHealth;
  std::function<report::Snapshot(std::string_view stepID)> CaptureStatus;
};

// The real collectors, with the status page and the speed-test limits of the run's configuration.
Collectors DefaultCollectors(const SuiteConfig& config);

RunResult runSuite(const std::vector<std::int64_t>& selection, common::Channel<Progress>& progress,
                   const SuiteConfig& config, const Collectors& collectors);

// Appends one step to the execution log (and logs a failed one).
void recordExecutionStep(report::FullReport& report, std::string_view stepID, bool attempted, const common::Error& err);

// "succeeded/attempted" over the steps that were attempted.
std::string calculateExecutionScore(const std::vector<report::ExecutionStep>& steps);

}  // namespace quorvane::diagnostics
