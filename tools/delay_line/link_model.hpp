#pragma once

// One direction of the line, as a real bottleneck and the path behind it: a FIFO queue in front
// of a rate limit, loss on the wire, then the propagation delay with its jitter. Jitter never
// reorders frames, as a serial link does not: a frame leaves no earlier than the one before it.

#include <cstddef>
#include <cstdint>
#include <random>

#include "delay_line/options.hpp"

namespace quorvane::delayline {

enum class Fate {
  Carried,    // leaves the line at ReleaseNs
  QueueFull,  // dropped at the tail of the queue: waiting would take longer than its depth
  Lost,       // sent at the rate, then vanished on the wire
};

struct Verdict {
  Fate What = Fate::Carried;
  std::int64_t ReleaseNs = 0;
};

class LinkModel {
 public:
  LinkModel(const LinkConfig& config, std::uint64_t seed);

  // What becomes of a frame of `bytes` (as counted on the wire by a qdisc: the Ethernet frame
  // without its check sequence) arriving at `arrivalNs`. Arrivals come in time order.
  Verdict Admit(std::int64_t arrivalNs, std::size_t bytes);

  // The least time any frame spends on the line after it arrives.
  std::int64_t ShortestDelayNs() const { return config_.DelayNs - config_.JitterNs; }

 private:
  LinkConfig config_;
  std::mt19937_64 random_;
  std::uniform_int_distribution<std::int64_t> jitter_;
  std::bernoulli_distribution loss_;
  std::int64_t linkFreeNs_ = 0;     // when the rate limit has sent everything queued so far
  std::int64_t lastReleaseNs_ = 0;  // when the previous frame left the line
};

}  // namespace quorvane::delayline
