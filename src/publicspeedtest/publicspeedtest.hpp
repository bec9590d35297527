#pragma once

#include "common/error.hpp"
#include "platform/ookla/ookla.hpp"
#include "report/report.hpp"

namespace quorvane::publicspeedtest {

// What was measured, kept also when a later part failed, and the failure.
using RunResult = common::Result<report::PublicSpeedtestResult>;

// Step 6: latency, download and upload through the public speed-test service. The result keeps
// what was measured before a failure.
RunResult Run();
// The same against a service with the given settings.
RunResult Run(const platform::ookla::Settings& settings);

}  // namespace quorvane::publicspeedtest
