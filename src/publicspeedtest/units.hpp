#pragma once

#include <chrono>

namespace quorvane::publicspeedtest {

// The report keeps latencies in whole milliseconds, truncated.
inline double WholeMillis(std::chrono::nanoseconds d) { return static_cast<double>(d.count() / 1000000); }

}  // namespace quorvane::publicspeedtest
