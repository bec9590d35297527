#pragma once

// Holds a server's reading or sending to a fixed rate shared by all its connections, and records
// the rate it actually moved data at: the ground truth a speed measurement is checked against.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>

namespace quorvane::testing {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Pacer(double bytesPerSecond) : bytesPerSecond_(bytesPerSecond) {}

  // Call after reading or before sending `bytes`: waits until the rate allows them.
  void Take(std::size_t bytes) {
    Clock::time_point until;
    {
      std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      if (!first_) {
        first_ = now;
        next_ = now;
      }
      // Time lost between reads is made up, but an idle spell earns no burst beyond 50 ms.
      next_ = std::max(next_, now - std::chrono::milliseconds(50)) +
              std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>(static_cast<double>(bytes) / bytesPerSecond_));
      until = next_;
      bytes_ += static_cast<std::int64_t>(bytes);
    }
    std::this_thread::sleep_until(until);
    std::lock_guard lock(mutex_);
    last_ = std::max(last_, Clock::now());
  }

  std::int64_t Bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

  // Megabits per second actually moved, from the first piece to the end of the last one's wait.
  double Mbps() const {
    std::lock_guard lock(mutex_);
    if (!first_ || last_ <= *first_) return 0;
    return static_cast<double>(bytes_) * 8 / std::chrono::duration<double>(last_ - *first_).count() / 1e6;
  }

 private:
  const double bytesPerSecond_;
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> first_;
  Clock::time_point next_{};
  Clock::time_point last_{};
  std::int64_t bytes_ = 0;
};

// A reported rate against what the pacer really moved: within 2 %, and the pacer itself near the
// rate it was set to. Prints both, for the record.
inline void ExpectPacedRate(const Pacer& pacer, double reportedMbps, double nominalMbps) {
  const double truth = pacer.Mbps();
  std::printf("  reported %.3f Mbit/s, the server moved %.3f Mbit/s (%+.2f %%)\n", reportedMbps, truth,
              (reportedMbps / truth - 1) * 100);
  ASSERT_GT(truth, 0);
  EXPECT_NEAR(reportedMbps / truth, 1.0, 0.02);
  EXPECT_NEAR(truth, nominalMbps, nominalMbps * 0.05);
}

// A slow link holds little in flight. Behind loopback, a server that reads slowly would let its
// kernel take and acknowledge megabytes its application has not read; a small receive window
// keeps what the sender sees moving at the pacer's rate, as a slow link would.
inline void NarrowReceiveWindow(httplib::Server& server) {
  server.set_socket_options([](socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const int window = 64 << 10;  // accepted connections inherit it
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  });
}

}  // namespace quorvane::testing
