#include "platform/ookla/transfer.hpp"

#include <algorithm>
#include <thread>
#include <vector>

#include "common/rate.hpp"

namespace quorvane::platform::ookla {

TransferTest::TransferTest(const Settings& settings) : TransferTest(settings, Clock::now()) {}

TransferTest::TransferTest(const Settings& settings, Clock::time_point start)
    : connections_(settings.Connections),
      countFrom_(start + settings.RampUp),
      end_(start + settings.TransferDuration),
      deadline_(start + settings.TransferLimit),
      countedTime_(settings.TransferDuration - settings.RampUp) {}

common::Result<double> TransferTest::Run(const std::function<Exchange()>& newConnection) {
  {
    std::vector<std::jthread> workers;
    for (int i = 0; i < connections_; ++i) {
      workers.emplace_back([this, exchange = newConnection()] {
        while (!Over()) {
          if (common::Error err = exchange()) fail(err);
        }
      });
    }
  }
  if (failed_) return {0, err_};
  if (countedTime_ <= std::chrono::nanoseconds::zero()) {
    return {0, common::Error("teste de transferência sem tempo de medida")};
  }
  return {common::MegabitsPerSecond(counted_.load(), countedTime_), common::Error()};
}

void TransferTest::Count(std::size_t bytes) {
  const Clock::time_point now = Clock::now();
  if (now >= countFrom_ && now < end_) counted_ += static_cast<std::int64_t>(bytes);
}

void TransferTest::CountSpread(std::int64_t bytes, Clock::time_point from, Clock::time_point to) {
  if (bytes <= 0) return;
  if (to <= from) {
    if (to >= countFrom_ && to < end_) counted_ += bytes;
    return;
  }
  const auto overlap = std::min(to, end_) - std::max(from, countFrom_);
  if (overlap <= Clock::duration::zero()) return;
  const double share = std::chrono::duration<double>(overlap) / std::chrono::duration<double>(to - from);
  counted_ += static_cast<std::int64_t>(static_cast<double>(bytes) * share);
}

bool TransferTest::Over() const { return failed_ || Clock::now() >= end_; }

void TransferTest::fail(const common::Error& err) {
  std::lock_guard lock(mutex_);
  if (!failed_) err_ = err;
  failed_ = true;
}

}  // namespace quorvane::platform::ookla
