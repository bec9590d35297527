#pragma once

// Holds a server's reading or sending to a fixed rate shared by all its connections, and records
// the rate it actually moved data at, and when: the ground truth a speed measurement is checked
// against.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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
      const auto from = std::max(next_, now - std::chrono::milliseconds(50));
      next_ = from + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(static_cast<double>(bytes) / bytesPerSecond_));
      until = next_;
      bytes_ += static_cast<std::int64_t>(bytes);
      pieces_.push_back({from, until, bytes});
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

  // Megabits per second moved from `from` to `to`, each piece spread over the time the rate gave it.
  double MbpsBetween(Clock::time_point from, Clock::time_point to) const {
    if (to <= from) return 0;
    std::lock_guard lock(mutex_);
    double bytes = 0;
    for (const Piece& piece : pieces_) {
      const auto overlap = std::min(to, piece.To) - std::max(from, piece.From);
      if (piece.To <= piece.From || overlap <= Clock::duration::zero()) continue;
      bytes += static_cast<double>(piece.Bytes) * std::chrono::duration<double>(overlap) /
               std::chrono::duration<double>(piece.To - piece.From);
    }
    return bytes * 8 / std::chrono::duration<double>(to - from).count() / 1e6;
  }

 private:
  // Bytes the rate allowed, and the time it gave them.
  struct Piece {
    Clock::time_point From, To;
    std::size_t Bytes;
  };

  const double bytesPerSecond_;
  mutable std::mutex mutex_;
  std::optional<Clock::time_point> first_;
  Clock::time_point next_{};
  Clock::time_point last_{};
  std::int64_t bytes_ = 0;
  std::vector<Piece> pieces_;
};

namespace detail {

// The reported rate within `tolerance` of the range the truth lies in, and the pacer itself near
// the rate it was set to. Prints them, for the record.
inline void ExpectRateNearTruth(const Pacer& pacer, double reportedMbps, double nominalMbps, double lowTruth,
                                double highTruth, double tolerance) {
  std::printf("  reported %.3f Mbit/s, the server moved %.3f to %.3f Mbit/s (%+.2f %% to %+.2f %%, room %.2f %%)\n",
              reportedMbps, lowTruth, highTruth, (reportedMbps / lowTruth - 1) * 100,
              (reportedMbps / highTruth - 1) * 100, tolerance * 100);
  ASSERT_GT(lowTruth, 0);
  EXPECT_GE(reportedMbps, lowTruth * (1 - tolerance));
  EXPECT_LE(reportedMbps, highTruth * (1 + tolerance));
  EXPECT_NEAR(pacer.Mbps(), nominalMbps, nominalMbps * 0.05);
}

inline constexpr double kRateTolerance = 0.02;

}  // namespace detail

// A rate the client measured over one exchange, by a call from `called` to `returned`, against
// what the pacer really moved, within 2 %. The client's time runs from before the pacer's first
// piece to after its last, and within the call: the truth lies between the pacer's rate over the
// whole call and its rate over its own pieces. The difference is the exchange's setup, a few
// milliseconds in the plain build, which a sanitizer or a loaded machine lengthens.
inline void ExpectPacedRate(const Pacer& pacer, double reportedMbps, double nominalMbps,
                            Pacer::Clock::time_point called, Pacer::Clock::time_point returned) {
  detail::ExpectRateNearTruth(pacer, reportedMbps, nominalMbps, pacer.MbpsBetween(called, returned), pacer.Mbps(),
                              detail::kRateTolerance);
}

// A rate the client counted over a window of its own, from `from` to `to`, against what the
// pacer moved within that window, within 2 %. `unsettled`: for a count that spreads each
// exchange's bytes evenly over its time, how long the client's connections took to start; until
// the last one has, they share the pacer unevenly, and such a count may shift up to that time's
// bytes into or out of the window. A few milliseconds in the plain build; a sanitizer or a
// loaded machine lengthens it.
inline void ExpectPacedRateBetween(const Pacer& pacer, double reportedMbps, double nominalMbps,
                                   Pacer::Clock::time_point from, Pacer::Clock::time_point to,
                                   Pacer::Clock::duration unsettled = {}) {
  const double truth = pacer.MbpsBetween(from, to);
  const double shift = std::chrono::duration<double>(unsettled) / std::chrono::duration<double>(to - from);
  detail::ExpectRateNearTruth(pacer, reportedMbps, nominalMbps, truth, truth, detail::kRateTolerance + shift);
}

// A slow link holds little in flight. Behind loopback, a server that reads slowly would let its
// kernel take and acknowledge megabytes its application has not read; the smallest receive
// window keeps what the sender sees, acknowledgements included, within a few kilobytes of what
// the pacer let through, as a slow link would. Segments of an Ethernet link's size keep the
// window opening as the server reads, not in loopback's 64 KiB steps.
inline void NarrowReceiveWindow(httplib::Server& server) {
  server.set_socket_options([](socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Accepted connections inherit both.
    const int window = 4 << 10;
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    const int segment = 1448;
    setsockopt(socket, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
  });
}

}  // namespace quorvane::testing
