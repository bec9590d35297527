#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::deephealth {

// One endpoint of the deep inspection.
struct Config {
  std::string URL;
  std::string ExpectedString;           // empty: no body check
  std::chrono::nanoseconds Timeout{0};  // zero: the default per-request limit
};

struct DeepHealthConfig {
  std::vector<Config> Endpoints;
  std::int64_t HitCount = 0;
  std::int64_t NumWorkers = 0;
  std::int64_t InterHitDelayMs = 0;
};

// Step 7: every endpoint hit HitCount times through a pool of NumWorkers workers.
common::Result<std::vector<report::DeepHealthResult>> Run(const DeepHealthConfig& config);

}  // namespace quorvane::deephealth
