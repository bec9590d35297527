#pragma once

// Time as the line counts it: nanoseconds on a clock.

#include <cstdint>
#include <ctime>

namespace quorvane::delayline {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

inline std::int64_t Nanos(const timespec& t) { return t.tv_sec * kNsPerSecond + t.tv_nsec; }

inline std::int64_t ClockNs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return Nanos(now);
}

}  // namespace quorvane::delayline
