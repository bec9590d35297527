#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ookla/internal.hpp"

namespace quorvane::platform::ookla {

// One timed transfer test: several connections repeat an exchange back to back until the test
// ends; bytes count only after the ramp-up. The first failure ends the test for every connection.
class TransferTest {
 public:
  explicit TransferTest(const Settings& settings);

  // One exchange of a connection; it should stop early, without failing, once Over() is true.
  using Exchange = std::function<common::Error()>;

  // Runs the connections, each with its own exchange from `newConnection`, and returns the
  // counted rate in megabits per second. With `load`, latency probes to the server on a connection
  // of their own run beside the transfers, and the round trips and the kernel's counts go there.
  common::Result<double> Run(const std::function<Exchange()>& newConnection, const Server& server,
                             http::TransferLoad* load);

  // Adds what the kernel counted of one exchange's connection to the test's counts.
  void CountHealth(std::optional<http::TransportHealth> health);

  // Counts bytes moved now, when now is past the ramp-up and before the end.
  void Count(std::size_t bytes);
  // Counts bytes known to have moved evenly between two instants: the share of them that falls
  // between the end of the ramp-up and the end.
  void CountSpread(std::int64_t bytes, Clock::time_point from, Clock::time_point to);
  // Counts the bytes the peer acknowledges on a connection from now until EndCount, within the
  // counted time: the kernel's counts are read at the end of the ramp-up and at the end, so bytes
  // still in buffers then do not count. None when the kernel gives no counts.
  std::optional<std::size_t> CountAcknowledged(std::shared_ptr<const http::TransportCounter> connection);
  void EndCount(std::size_t count);
  // True once the test's time is up or a connection failed.
  bool Over() const;
  // The hard limit for every exchange of the test.
  Clock::time_point Deadline() const { return deadline_; }

 private:
  // The bytes acknowledged on one connection over one part of the test.
  struct AcknowledgedCount {
    std::shared_ptr<const http::TransportCounter> Connection;  // released once the count ends
    http::TransportSample From;
    std::optional<http::TransportSample> To;
    bool InCountedTime = false;  // open at the end of the ramp-up, or begun after it
  };

  TransferTest(const Settings& settings, Clock::time_point start);
  common::Result<double> runConnections(const std::function<Exchange()>& newConnection);
  void fail(const common::Error& err);
  // Waits for the instant, or for a failure; false after a failure.
  bool waitUntil(Clock::time_point instant);
  // Restarts the open counts at the end of the ramp-up, or ends them at the end.
  void readOpenCounts(bool atEnd);
  std::int64_t acknowledgedBytes() const;

  int connections_;
  Clock::time_point countFrom_;
  Clock::time_point end_;
  Clock::time_point deadline_;
  std::chrono::nanoseconds countedTime_;
  std::atomic<std::int64_t> counted_{0};
  std::atomic<bool> failed_{false};
  mutable std::mutex mutex_;
  std::condition_variable failure_;
  common::Error err_;
  std::vector<AcknowledgedCount> acknowledged_;
  bool rampedUp_ = false;  // the counts open at the end of the ramp-up have been read
  std::optional<http::TransportHealth> health_;
  const Settings& settings_;
};

}  // namespace quorvane::platform::ookla
