/*
 * Takes a series of round trips to one server, with a pause between them, and reduces them to a
 * mean and a spread. One deadline covers the whole series, and a single failed probe discards it.
 */
#include <cmath>
#include <thread>

#include "platform/ookla/internal.hpp"

namespace quorvane::platform::ookla {

namespace {

// Needs at least one sample, since it divides by their number. Samples of 10 ms and 14 ms give a
// mean of 12 ms and a jitter of 2 ms.
Latency summarize(const std::vector<std::chrono::nanoseconds>& samples) {
  double sum = 0;
  for (const auto sample : samples) sum += static_cast<double>(sample.count());
  const double mean = sum / static_cast<double>(samples.size());
  double squares = 0;
  for (const auto sample : samples) {
    const double deviation = static_cast<double>(sample.count()) - mean;
    squares += deviation * deviation;
  }
  const double jitter = std::sqrt(squares / static_cast<double>(samples.size()));
  return Latency{std::chrono::nanoseconds(std::llround(mean)), std::chrono::nanoseconds(std::llround(jitter))};
}

}  // namespace

common::Result<Latency> Client::LatencyTest(const Server& server) const {
  const Clock::time_point deadline = Clock::now() + settings_.LatencyLimit;
  std::vector<std::chrono::nanoseconds> samples;
  for (int probe = 0; probe < settings_.LatencyProbes; ++probe) {
    if (probe > 0) std::this_thread::sleep_for(settings_.LatencyProbeInterval);
    auto [roundTrip, err] = probeLatency(http_, settings_, server, deadline);
    if (err) return {Latency{}, err};
    if (probe > 0) samples.push_back(roundTrip);  // the first one paid for the connection
  }
  // Reached with no samples when LatencyProbes is 1 or less, as the first probe is never kept.
  if (samples.empty()) return {Latency{}, common::Error("nenhuma medida de latência")};
  return {summarize(samples), common::Error()};
}

}  // namespace quorvane::platform::ookla
