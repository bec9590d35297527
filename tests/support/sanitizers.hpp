#pragma once

// How much a sanitizer slows the test programs and swells them. A bound that stands for the time
// some work needs, or for a process's size, is multiplied by these; in the plain build both are 1,
// so its bounds stay as written. Where a test can compare with a truth measured in the same run
// (a server's own clock, a pacer), it does that instead.

#include <chrono>

namespace quorvane::testing {

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's documentation gives 5 to 15 times the time and 5 to 10 times the memory.
// Measured here on the loaded 2-core machine: 2 to 3 times the processor time of a test program,
// but 30 to 50 times the time to start a thread (sixteen took 0.1 to 0.3 s, against 2 to 20 ms),
// which the tests of concurrent runs pay in full; 2.4 to 5.2 times the peak resident size, most
// of it the runtime's own.
inline constexpr int kSanitizerSlowdown = 10;
inline constexpr int kSanitizerMemoryGrowth = 6;
#elif defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's documentation gives about 2 times the time and 3 times the memory.
inline constexpr int kSanitizerSlowdown = 2;
inline constexpr int kSanitizerMemoryGrowth = 3;
#else
inline constexpr int kSanitizerSlowdown = 1;
inline constexpr int kSanitizerMemoryGrowth = 1;
#endif

// The time work that takes `plain` in the plain build needs in this one.
template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> SanitizerTime(std::chrono::duration<Rep, Period> plain) {
  return plain * kSanitizerSlowdown;
}

}  // namespace quorvane::testing
