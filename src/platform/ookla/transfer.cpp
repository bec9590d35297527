/*
 * Runs a timed transfer over several worker threads and turns the bytes that fall within the
 * counted time into a rate. While the workers repeat their exchanges, the calling thread wakes at
 * the end of the ramp-up and at the end of the test to read the connections' acknowledged counts.
 * Exchanges report bytes either as they move, as a spread over an interval, or through those
 * counts. The mutex guards the counts, the health and the first error, while the running total and
 * the failure flag are atomic.
 */
#include "platform/ookla/transfer.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include "common/latency_sampler.hpp"
#include "common/rate.hpp"

namespace quorvane::platform::ookla {

TransferTest::TransferTest(const Settings& settings) : TransferTest(settings, Clock::now()) {}

// Every instant derives from one start. With the default settings, counting runs from 1 s to 10 s,
// so the rate is taken over 9 s, while an exchange may last until 15 s. The settings are kept by
// reference and must outlive the test.
TransferTest::TransferTest(const Settings& settings, Clock::time_point start)
    : connections_(settings.Connections),
      countFrom_(start + settings.RampUp),
      end_(start + settings.TransferDuration),
      deadline_(start + settings.TransferLimit),
      countedTime_(settings.TransferDuration - settings.RampUp),
      settings_(settings) {}

common::Result<double> TransferTest::Run(const std::function<Exchange()>& newConnection, const Server& server,
                                         http::TransferLoad* load) {
  if (load == nullptr) return runConnections(newConnection);
  // Declared before the sampler, whose callback uses it, so that it is destroyed after the
  // sampler.
  const http::Client probes({.Timeout = common::kLoadedProbeLimit});
  common::LatencySampler sampler(
      [&]() -> std::optional<std::chrono::nanoseconds> {
        auto [roundTrip, err] = probeLatency(probes, settings_, server, Clock::now() + common::kLoadedProbeLimit);
        if (err) return std::nullopt;
        return roundTrip;
      },
      settings_.LatencyProbeInterval);
  common::Result<double> rate = runConnections(newConnection);
  // The load is filled even when the transfer failed and the rate is an error.
  load->RoundTrips = sampler.Stop();
  std::lock_guard lock(mutex_);
  load->Transfer = health_;
  return rate;
}

void TransferTest::CountHealth(std::optional<http::TransportHealth> health) {
  if (!health) return;
  std::lock_guard lock(mutex_);
  http::AddTo(health_, *health);
}

common::Result<double> TransferTest::runConnections(const std::function<Exchange()>& newConnection) {
  {
    // The threads are joined at the end of this block, so the totals and the error are final when
    // read below.
    std::vector<std::jthread> workers;
    for (int i = 0; i < connections_; ++i) {
      // `newConnection` runs on the calling thread, once per worker, which gives each connection
      // its own state.
      workers.emplace_back([this, exchange = newConnection()] {
        while (!Over()) {
          if (common::Error err = exchange()) fail(err);
        }
      });
    }
    if (waitUntil(countFrom_)) readOpenCounts(false);
    if (waitUntil(end_)) readOpenCounts(true);
  }
  if (failed_) return {0, err_};
  if (countedTime_ <= std::chrono::nanoseconds::zero()) {
    return {0, common::Error("teste de transferência sem tempo de medida")};
  }
  // The two totals are added, so an exchange must not report the same bytes both ways.
  return {common::MegabitsPerSecond(counted_.load() + acknowledgedBytes(), countedTime_), common::Error()};
}

void TransferTest::Count(std::size_t bytes) {
  const Clock::time_point now = Clock::now();
  if (now >= countFrom_ && now < end_) counted_ += static_cast<std::int64_t>(bytes);
}

void TransferTest::CountSpread(std::int64_t bytes, Clock::time_point from, Clock::time_point to) {
  if (bytes <= 0) return;
  // An interval without length cannot be shared out: its bytes count whole or not at all.
  if (to <= from) {
    if (to >= countFrom_ && to < end_) counted_ += bytes;
    return;
  }
  // With the default times, 1000 bytes moved between 0 s and 4 s overlap the counted time for 3 s,
  // a share of 0.75, so 750 count.
  const auto overlap = std::min(to, end_) - std::max(from, countFrom_);
  if (overlap <= Clock::duration::zero()) return;
  const double share = std::chrono::duration<double>(overlap) / std::chrono::duration<double>(to - from);
  counted_ += static_cast<std::int64_t>(static_cast<double>(bytes) * share);
}

std::optional<std::size_t> TransferTest::CountAcknowledged(std::shared_ptr<const http::TransportCounter> connection) {
  std::lock_guard lock(mutex_);
  // Sampled under the lock, so that the ramp-up's reading either finds this entry and restarts it
  // or has already set `rampedUp_`.
  const std::optional<http::TransportSample> now = connection->Sample();
  if (!now) return std::nullopt;
  AcknowledgedCount& count =
      acknowledged_.emplace_back(AcknowledgedCount{std::move(connection), *now, std::nullopt, rampedUp_});
  // Once the end's counts are read, a count that starts counts nothing.
  if (now->At >= end_) {
    count.To = now;
    count.Connection.reset();
  }
  // An index, because the vector may move its entries as it grows; none is ever erased, so it
  // stays valid.
  return acknowledged_.size() - 1;
}

void TransferTest::EndCount(std::size_t index) {
  std::lock_guard lock(mutex_);
  AcknowledgedCount& count = acknowledged_.at(index);
  // A released connection marks a count that has already ended.
  if (!count.Connection) return;
  // Past the end, the end's reading ends the count.
  if (Clock::now() >= end_) return;
  count.To = count.Connection->Sample();
  count.Connection.reset();
}

bool TransferTest::waitUntil(Clock::time_point instant) {
  // The predicate also catches a failure that came before the wait began.
  std::unique_lock lock(mutex_);
  return !failure_.wait_until(lock, instant, [this] { return failed_.load(); });
}

void TransferTest::readOpenCounts(bool atEnd) {
  std::lock_guard lock(mutex_);
  for (AcknowledgedCount& count : acknowledged_) {
    if (!count.Connection) continue;
    const std::optional<http::TransportSample> now = count.Connection->Sample();
    if (!atEnd) {
      if (now) count.From = *now;
      // Without a sample at this instant the starting point is unknown, so the count is left out.
      count.InCountedTime = now.has_value();
      continue;
    }
    count.To = now;
    count.Connection.reset();
  }
  if (!atEnd) rampedUp_ = true;
}

std::int64_t TransferTest::acknowledgedBytes() const {
  std::lock_guard lock(mutex_);
  std::int64_t bytes = 0;
  for (const AcknowledgedCount& count : acknowledged_) {
    if (!count.InCountedTime || !count.To) continue;
    bytes += std::max<std::int64_t>(0, count.To->BytesAcked - count.From.BytesAcked);
  }
  return bytes;
}

bool TransferTest::Over() const { return failed_ || Clock::now() >= end_; }

void TransferTest::fail(const common::Error& err) {
  {
    std::lock_guard lock(mutex_);
    // Only the first error is kept. The flag changes under the lock so that a waiter cannot miss
    // the notification between its check and its sleep.
    if (!failed_) err_ = err;
    failed_ = true;
  }
  failure_.notify_all();
}

}  // namespace quorvane::platform::ookla
