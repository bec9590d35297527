/*
 * Collects round trips on a background thread and reduces them to a median and a 90th percentile.
 * The constructor starts the thread, which waits for each tick, probes and appends the answer
 * under mutex_. Stop joins that thread before copying the list, which Spread can then summarize.
 */
#include "common/latency_sampler.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>

#include "common/time.hpp"

namespace quorvane::common {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

LatencySampler::LatencySampler(Probe probe, std::chrono::nanoseconds interval)
    : probe_(std::move(probe)), interval_(interval), thread_([this](std::stop_token stop) { run(stop); }) {}

std::vector<std::chrono::nanoseconds> LatencySampler::Stop() {
  thread_.request_stop();
  // A second Stop finds nothing to join and returns the same list again.
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return roundTrips_;
}

void LatencySampler::run(std::stop_token stop) {
  std::mutex pause;
  std::condition_variable_any wake;
  Rhythm rhythm(Clock::now(), interval_);
  while (true) {
    const Clock::time_point due = rhythm.Next(Clock::now());
    std::unique_lock lock(pause);
    // The predicate is always false, so only the due time or a stop request ends the wait, not a
    // spurious wake-up.
    wake.wait_until(lock, stop, due, [] { return false; });
    if (stop.stop_requested()) return;
    lock.unlock();
    const std::optional<std::chrono::nanoseconds> roundTrip = probe_();
    if (roundTrip) {
      std::lock_guard taken(mutex_);
      roundTrips_.push_back(*roundTrip);
    }
  }
}

LatencySpread Spread(std::vector<std::chrono::nanoseconds> roundTrips) {
  if (roundTrips.empty()) return {};
  std::sort(roundTrips.begin(), roundTrips.end());
  const std::size_t count = roundTrips.size();
  const std::chrono::nanoseconds median =
      count % 2 == 1 ? roundTrips[count / 2] : (roundTrips[count / 2 - 1] + roundTrips[count / 2]) / 2;
  // Nearest rank: the smallest round trip at or above which 90 % of them lie.
  const std::size_t rank = (count * 9 + 9) / 10;
  // Ten round trips give rank 9 and index 8; a single one gives rank 1 and index 0, so the index
  // stays in range.
  return {WholeMicrosecondsAsMilliseconds(median), WholeMicrosecondsAsMilliseconds(roundTrips[rank - 1])};
}

}  // namespace quorvane::common
