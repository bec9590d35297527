/*
 * Settles each frame's fate from two running times, when the rate limit falls idle and when the
 * last carried frame leaves, so frames must be admitted in order of arrival.
 */
#include "delay_line/link_model.hpp"

#include <algorithm>

#include "delay_line/clock.hpp"

namespace quorvane::delayline {
namespace {

constexpr std::int64_t kBitsPerByte = 8;

}  // namespace

LinkModel::LinkModel(const LinkConfig& config, std::uint64_t seed)
    : config_(config), random_(seed), jitter_(-config.JitterNs, config.JitterNs), loss_(config.LossProbability) {}

Verdict LinkModel::Admit(std::int64_t arrivalNs, std::size_t bytes) {
  std::int64_t sentNs = arrivalNs;
  if (config_.RateBitsPerSecond > 0) {
    const std::int64_t waitNs = std::max<std::int64_t>(0, linkFreeNs_ - arrivalNs);
    // Returning before linkFreeNs_ moves means a dropped frame takes up no link time.
    if (waitNs > config_.QueueNs) return {Fate::QueueFull, 0};
    // At 8,000,000 bits per second, 1000 bytes add 1000 * 8 * 1e9 / 8e6 = 1,000,000 ns.
    linkFreeNs_ =
        arrivalNs + waitNs + static_cast<std::int64_t>(bytes) * kBitsPerByte * kNsPerSecond / config_.RateBitsPerSecond;
    sentNs = linkFreeNs_;
  }
  // Every frame takes its draws, lost or not: a seed gives the same fates to the same frames.
  const bool lost = loss_(random_);
  const std::int64_t jitterNs = config_.JitterNs > 0 ? jitter_(random_) : 0;
  if (lost) return {Fate::Lost, 0};
  // If the last release was at 50 ms and this sum gives 48, the frame leaves at 50.
  lastReleaseNs_ = std::max(lastReleaseNs_, sentNs + config_.DelayNs + jitterNs);
  return {Fate::Carried, lastReleaseNs_};
}

}  // namespace quorvane::delayline
