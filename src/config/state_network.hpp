#pragma once

// The state network's addresses as the built-in catalogue names them, and the three rules
// that tell its targets apart. The rules differ on purpose: each belongs to its own
// judgement, and all three are plain text tests on the catalogue's spelling of a target.

#include <array>
#include <string_view>

namespace quorvane::config {

// Pinged by step 2, in this order, before the state network's public edge.
inline constexpr std::array<std::string_view, 4> kStatePingTargets = {"10.1.1.1", "10.1.1.2", "10.1.1.40",
                                                                      "10.1.19.157"};
// Traced by step 2, in this order, before the public edge.
inline constexpr std::array<std::string_view, 3> kStateTracerouteTargets = {"10.1.1.2", "10.1.1.40", "10.1.19.157"};
// The state network's own resolvers.
inline constexpr std::array<std::string_view, 2> kStateResolvers = {"10.1.1.2", "10.1.1.100"};
// The public resolvers; the first one is also the internet's ping and trace target.
inline constexpr std::array<std::string_view, 2> kPublicResolvers = {"8.8.8.8", "1.1.1.1"};

// Step 2's pre-test: a ping target is a state-network target when its text begins with "10.".
constexpr bool IsPreTestTarget(std::string_view target) { return target.starts_with("10."); }

// The ping judgement: a target belongs to the state network when its text begins with
// "10.1.1." or "10.1.19.".
constexpr bool IsStateNetworkPingTarget(std::string_view target) {
  return target.starts_with("10.1.1.") || target.starts_with("10.1.19.");
}

// The VPN likelihood: a ping or traceroute target in the private 10.0.0.0/8 network or in
// 172.16.x.x, told by its text alone: it begins with "10." or "172.16" (so that, as text,
// 172.160 to 172.169 count too).
constexpr bool IsTenOr172Dot16Target(std::string_view target) {
  return target.starts_with("10.") || target.starts_with("172.16");
}

template <std::size_t N>
constexpr bool IsOneOf(const std::array<std::string_view, N>& list, std::string_view text) {
  for (std::string_view item : list) {
    if (item == text) return true;
  }
  return false;
}

}  // namespace quorvane::config
