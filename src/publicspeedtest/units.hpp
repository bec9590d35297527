#pragma once

#include <chrono>

namespace quorvane::publicspeedtest {

// The report keeps latencies in whole milliseconds, truncated.
inline double WholeMillis(std::chrono::nanoseconds d) { return static_cast<double>(d.count() / 1000000); }

// Megabits per second from bytes per second.
inline double Mbps(double bytesPerSecond) { return bytesPerSecond / 125000; }

}  // namespace quorvane::publicspeedtest
