#pragma once

// The delay line's command line: the two interfaces it joins and how each direction behaves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace quorvane::delayline {

// One direction of the line. Times in nanoseconds.
struct LinkConfig {
  std::int64_t RateBitsPerSecond = 0;  // 0: no rate limit, hence no queue in front of it
  std::int64_t QueueNs = 0;            // the longest a frame waits in front of the rate limit
  std::int64_t DelayNs = 0;            // one way
  std::int64_t JitterNs = 0;           // each frame's delay drawn evenly within DelayNs ± JitterNs
  double LossProbability = 0;          // each frame's chance of vanishing on the wire
};

struct Options {
  std::string ClientSide;  // the interface toward the client
  std::string WorldSide;   // the interface toward the world
  LinkConfig TowardWorld;
  LinkConfig TowardClient;
  std::uint64_t Seed = 0;
  bool SeedGiven = false;         // otherwise every run draws differently
  std::size_t FrameLimit = 8192;  // frames held per direction, queued or on their way
  std::string ReadyFile;          // created once both interfaces are open
};

// Flags are "--name=value". A direction's value is "X" (both ways) or "X,Y" (toward the world,
// toward the client).
common::Result<Options> ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace quorvane::delayline
