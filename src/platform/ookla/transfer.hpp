#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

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
  // counted rate in megabits per second.
  common::Result<double> Run(const std::function<Exchange()>& newConnection);

  // Counts bytes moved now, when now is past the ramp-up and before the end.
  void Count(std::size_t bytes);
  // Counts bytes known to have moved evenly between two instants: the share of them that falls
  // between the end of the ramp-up and the end.
  void CountSpread(std::int64_t bytes, Clock::time_point from, Clock::time_point to);
  // True once the test's time is up or a connection failed.
  bool Over() const;
  // The hard limit for every exchange of the test.
  Clock::time_point Deadline() const { return deadline_; }

 private:
  TransferTest(const Settings& settings, Clock::time_point start);
  void fail(const common::Error& err);

  int connections_;
  Clock::time_point countFrom_;
  Clock::time_point end_;
  Clock::time_point deadline_;
  std::chrono::nanoseconds countedTime_;
  std::atomic<std::int64_t> counted_{0};
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  common::Error err_;
};

}  // namespace quorvane::platform::ookla
