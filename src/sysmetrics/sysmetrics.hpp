#pragma once

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::sysmetrics {

struct MetricsResult {
  report::Metrics Metrics;  // kept even when Err is set
  common::Error Err;
};

// Step 1: host facts, processor and memory use, processes, disks and antivirus.
MetricsResult GetMetrics();

}  // namespace quorvane::sysmetrics
