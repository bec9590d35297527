#pragma once

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::velocimetro {

// The company's speed-test protocol: latency, jitter and loss, download and upload rates.

}  // namespace quorvane::velocimetro
