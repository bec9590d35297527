/*
 * Turns bytes over seconds into decimal megabits per second: 1,250,000 bytes in 2 s give 5.
 */
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

double megabitsPerSecond(std::int64_t bytes, double seconds) {
  if (seconds <= 0) return 0;
  return static_cast<double>(bytes) * 8 / seconds / 1'000'000;
}

}  // namespace quorvane::velocimetro
