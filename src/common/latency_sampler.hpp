#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace quorvane::common {

// Round trips taken at a steady rhythm on a thread of its own while something else keeps the link
// busy: the latency a user feels during a transfer. The first probe leaves at once; then one every
// interval from the start, and a tick that falls due while a probe runs fires once, when it ends.
class LatencySampler {
 public:
  // One round trip, or none when it was lost. Each probe must bound its own time: Stop waits for
  // the one under way.
  using Probe = std::function<std::optional<std::chrono::nanoseconds>()>;

  LatencySampler(Probe probe, std::chrono::nanoseconds interval);
  LatencySampler(const LatencySampler&) = delete;
  LatencySampler& operator=(const LatencySampler&) = delete;

  // Starts no further probe, waits for the one under way and gives the round trips answered.
  std::vector<std::chrono::nanoseconds> Stop();

 private:
  void run(std::stop_token stop);

  Probe probe_;
  std::chrono::nanoseconds interval_;
  std::mutex mutex_;
  std::vector<std::chrono::nanoseconds> roundTrips_;
  std::jthread thread_;  // last: it starts once everything it reads is in place
};

// The middle and the 90th percentile (nearest rank) of round trips, in milliseconds of whole
// microseconds; zero for none.
struct LatencySpread {
  double MedianMs = 0;
  double P90Ms = 0;
};

LatencySpread Spread(std::vector<std::chrono::nanoseconds> roundTrips);

}  // namespace quorvane::common
