/*
 * Measures round-trip time, jitter and loss by sending small requests at a steady rhythm for the
 * configured duration. Each probe yields a latency or nothing, and the collected latencies are
 * condensed into mean and deviation once the time is up.
 */
#include <cmath>
#include <optional>
#include <thread>

#include "common/time.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

using Clock = std::chrono::steady_clock;

LatencyProbe probeLatency(const http::Client& client, const std::string& url, const SpeedTestConfig& config) {
  const auto sent = Clock::now();
  auto [request, buildErr] = NewRequest(std::nullopt, "GET", url, config.SessionID, config.APIKey);
  if (buildErr) return {std::nullopt, buildErr.Message()};
  request.ReadBody = http::BodyReading::HeadersOnly;
  const auto exchange = Clock::now();
  const auto [response, err] = client.Do(request);
  if (err) return {std::nullopt, phaseFailure(response, err)};
  const http::Timings& phases = response.Phases;
  // Request building plus the wait from sending to complete headers: 0.1 ms of building, sent at
  // 30 ms and headers at 50 ms give 20.1 ms. An answer with an error status still has a latency,
  // so it is no loss, but its failure text is set.
  return {exchange - sent + phases.HeadersDone - phases.RequestSent, phaseFailure(response, err)};
}

LatencyFigures latencyStatistics(const std::vector<std::chrono::nanoseconds>& latencies) {
  if (latencies.empty()) return {};
  std::chrono::nanoseconds sum{0};
  for (const auto latency : latencies) sum += latency;
  LatencyFigures figures;
  figures.PingMs = common::WholeMicrosecondsAsMilliseconds(sum / static_cast<std::int64_t>(latencies.size()));
  double squares = 0;
  for (const auto latency : latencies) {
    // Latencies of 10, 12 and 14 ms have the mean 12 and squared deviations 4, 0 and 4, so the
    // jitter is the root of 8/3, about 1.63 ms.
    const double deviation = common::WholeMicrosecondsAsMilliseconds(latency) - figures.PingMs;
    squares += deviation * deviation;
  }
  figures.JitterMs = std::sqrt(squares / static_cast<double>(latencies.size()));
  return figures;
}

LatencyFigures measureLatency(const http::Client& client, const std::string& url, const SpeedTestConfig& config,
                              std::chrono::nanoseconds interval) {
  const auto start = Clock::now();
  const auto end = start + config.PingDuration;
  std::vector<std::chrono::nanoseconds> latencies;
  std::string firstFailure;
  int attempts = 0;
  int losses = 0;
  // The first probe leaves one interval after the start.
  common::Rhythm rhythm(start + interval, interval);
  for (auto due = rhythm.Next(start); due < end; due = rhythm.Next(Clock::now())) {
    std::this_thread::sleep_until(due);
    const LatencyProbe answer = probeLatency(client, url, config);
    if (answer.Latency) {
      latencies.push_back(*answer.Latency);
    } else {
      ++losses;
    }
    if (firstFailure.empty()) firstFailure = answer.Failure;
    ++attempts;
  }
  // Keeps the phase at its full length even when the next probe would have been due after the end.
  std::this_thread::sleep_until(end);

  LatencyFigures figures = latencyStatistics(latencies);
  // With no probe sent, nothing shows the link working, so the loss is 100%. One lost out of eight
  // gives 12.5%.
  figures.PacketLossPercent = attempts == 0 ? 100 : static_cast<double>(losses) / attempts * 100;
  figures.Failure = std::move(firstFailure);
  return figures;
}

}  // namespace quorvane::velocimetro
