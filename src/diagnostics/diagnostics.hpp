#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "apphealth/apphealth.hpp"
#include "common/channel.hpp"
#include "deephealth/deephealth.hpp"
#include "nethealth/nethealth.hpp"
#include "report/report.hpp"

namespace quorvane::diagnostics {

inline constexpr const char* kStatusRunning = "Executando...";
inline constexpr const char* kStatusDone = "OK";

// One event on the progress queue: a step started ("Executando...") or ended ("OK").
struct Progress {
  std::string StepID;
  std::string Message;
  std::string Status;
  std::int64_t DurationMs = 0;
};

// The limits of one speed step (4 or 5): the phase lengths come from the settings, the
// pre-test and notice limits are the production values unless a test shortens them.
struct SpeedStepTiming {
  std::chrono::nanoseconds PreTestTimeout{std::chrono::seconds(30)};
  std::chrono::nanoseconds NoticeTimeout{std::chrono::seconds(10)};
  std::chrono::nanoseconds PingDuration{0};
  std::chrono::nanoseconds DownloadDuration{0};
  std::chrono::nanoseconds UploadDuration{0};
};

// Everything the client hands to the suite for one run.
struct SuiteConfig {
  std::string SessionID;
  report::ReportSource Source;
  std::string APIKey;
  std::string StatusPageURL;
  std::string PublicURL;
  std::string EstadualURL;
  SpeedStepTiming SpeedTest;
  std::vector<config::QuickCheckEntry> Endpoints;
  config::NetworkCatalogue NetHealth;
  config::DeepCatalogue DeepHealth;
  apphealth::ProxyConfig Proxy;
};

struct RunResult {
  report::FullReport Report;
  std::vector<report::Snapshot> Snapshots;  // "start", the captures of steps 2, 3 and 7 that ran, "end"
};

// Runs the selected steps (all when the selection is empty) in the order 0 to 7, sending
// progress events on the queue, which it closes before returning. Collector failures
// are recorded in the report's execution log; the run itself never fails.
RunResult Run(const std::vector<std::int64_t>& selection, common::Channel<Progress>& progress,
              const SuiteConfig& config);

}  // namespace quorvane::diagnostics
