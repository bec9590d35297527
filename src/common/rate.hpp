#pragma once

#include <chrono>
#include <cstdint>

namespace quorvane::common {

// Megabits per second of bytes moved in elapsed; 0 when no time passed.
inline double MegabitsPerSecond(std::int64_t bytes, std::chrono::duration<double> elapsed) {
  if (elapsed.count() <= 0) return 0;
  return static_cast<double>(bytes) * 8 / elapsed.count() / 1'000'000;
}

}  // namespace quorvane::common
