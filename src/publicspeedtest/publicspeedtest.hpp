#pragma once

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::publicspeedtest {

struct RunResult {
  report::PublicSpeedtestResult Result;
  common::Error Err;
};

// Step 6: latency, download and upload through the public speed-test service.
RunResult Run();

}  // namespace quorvane::publicspeedtest
