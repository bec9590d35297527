#pragma once

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::sysmetrics {

// Step 1: host facts, processor and memory use, processes, disks and antivirus. What was
// gathered before a failure is kept beside the error.
common::Result<report::Metrics> GetMetrics();

}  // namespace quorvane::sysmetrics
