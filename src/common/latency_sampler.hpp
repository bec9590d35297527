#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace quorvane::common {

// A probe beside a transfer that takes longer than this is lost: a round trip that long is no
// longer a figure of the link. It also bounds how long a sampler's Stop waits for one.
inline constexpr std::chrono::seconds kLoadedProbeLimit{5};

// Ticks every interval from a first one. A tick that fell due while the caller was busy is taken
// once, as soon as it asks, and the other ticks it covered are dropped: a slow round does not make
// the next ones pile up.
class Rhythm {
 public:
  using Clock = std::chrono::steady_clock;

  Rhythm(Clock::time_point first, std::chrono::nanoseconds interval) : next_(first), interval_(interval) {}

  // When the next round is due, asked at `now`: the next tick, or now once that tick has passed.
  Clock::time_point Next(Clock::time_point now) {
    if (next_ > now) {
      const Clock::time_point due = next_;
      next_ += interval_;
      return due;
    }
    while (next_ <= now) next_ += interval_;
    return now;
  }

 private:
  Clock::time_point next_;
  std::chrono::nanoseconds interval_;
};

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
