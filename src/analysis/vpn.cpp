/*
 * Estimates from collected network evidence how likely it is that a machine reaches the state
 * network through a VPN. Signs of a physical connection are checked first and end the analysis
 * with a good status. Otherwise a series of scorers adds points and explanatory factors to one
 * shared score. Totals that are too weak are then discarded, and the likelihood, the detected flag
 * and the status are derived from what remains.
 */
#include "analysis/vpn.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "analysis/labels.hpp"
#include "common/text.hpp"
#include "config/state_network.hpp"
#include "platform/netaddr/netaddr.hpp"

namespace quorvane::analysis {

namespace {

namespace netaddr = platform::netaddr;

// Matched as substrings of the lowercased interface name, so entries must be lower case; "tun"
// also hits a name like "utun3".
constexpr std::array<std::string_view, 12> kVPNInterfaceWords = {"vpn",       "tun",        "tap",     "fortinet",
                                                                 "wireguard", "anyconnect", "pangp",   "zerotier",
                                                                 "tailscale", "cisco",      "openvpn", "secuclients"};

// Hypervisor and container bridges route private ranges without any VPN.
constexpr std::array<std::string_view, 7> kVirtualInterfaceWords = {"wsl",        "hyper-v",   "vmware",   "docker",
                                                                    "virtualbox", "container", "vethernet"};

constexpr std::int64_t kInterfaceNamePoints = 40;
constexpr std::int64_t kCorporateSplitRoutePoints = 40;
constexpr std::int64_t kGenericSplitRoutePoints = 10;
constexpr std::int64_t kStatePublicAddressPoints = 20;
constexpr std::int64_t kShortInternalPathPoints = 30;
constexpr std::int64_t kSlowInternalTargetPoints = 10;
constexpr std::int64_t kInterfaceInPoolPoints = 30;
constexpr std::int64_t kEstadualAddressInPoolPoints = 80;

constexpr std::size_t kMaxShortPathHops = 4;
constexpr std::int64_t kSlowInternalLatencyMs = 100;
constexpr double kFullLoss = 100;

// Below these a verdict is taken as a false positive.
constexpr std::int64_t kMinimumScore = 30;
constexpr std::int64_t kMinimumSingleFactorScore = 70;

constexpr std::int64_t kMaxLikelihood = 100;
constexpr std::int64_t kDetectedLikelihood = 65;

using Blocks = std::vector<netaddr::Prefix>;

Blocks parseBlocks(const std::vector<std::string>& texts) {
  Blocks blocks;
  for (const auto& text : texts) {
    if (auto block = netaddr::ParsePrefix(text)) blocks.push_back(*block);
  }
  return blocks;
}

// An empty block list contains nothing, so without configured pools no address counts as a VPN
// address.
bool inAny(const Blocks& blocks, netaddr::Address address) {
  return std::any_of(blocks.begin(), blocks.end(), [&](const auto& block) { return block.Contains(address); });
}

// The text parses as an address inside one of the blocks.
bool textInAny(const Blocks& blocks, std::string_view text) {
  const auto address = netaddr::ParseAddress(text);
  return address && inAny(blocks, *address);
}

template <std::size_t N>
bool containsAnyWord(std::string_view name, const std::array<std::string_view, N>& words) {
  const std::string lower = common::ToLower(name);
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

bool isDefaultDestination(std::string_view destination) {
  return destination.starts_with("0.0.0.0") || destination.starts_with("Default");
}

struct Private {
  netaddr::Prefix Corporate = *netaddr::ParsePrefix("10.0.0.0/8");
  Blocks Other = {*netaddr::ParsePrefix("172.16.0.0/12"), *netaddr::ParsePrefix("192.168.0.0/16")};
};

struct Score {
  std::int64_t Points = 0;
  std::vector<std::string> Factors;

  // The number of factors matters as well as the points, since isFalsePositive is stricter with a
  // lone factor.
  void add(std::string factor, std::int64_t points) {
    Factors.push_back(std::move(factor));
    Points += points;
  }
};

// A desk on the physical network: the state's public address outside, an internal
// address outside the VPN pools inside.
std::optional<report::VPNAnalysisResult> physicalAccess(const VPNEvidence& evidence, bool publicIsState,
                                                        const Blocks& vpnPools, const Private& ranges) {
  const std::string_view internal = evidence.InternetIP.empty() ? evidence.EstadualIP : evidence.InternetIP;
  const auto address = netaddr::ParseAddress(internal);
  if (!publicIsState || !address || !ranges.Corporate.Contains(*address) || inAny(vpnPools, *address)) {
    return std::nullopt;
  }
  report::VPNAnalysisResult result;
  result.Status = StatusIndicator(kGood);
  result.Factors = std::vector<std::string>{
      "Acesso Físico/Direto à Rede Metro Detectado.",
      fmt::format("IP Público Kavrelo ({}) + IP Interno Metro ({}) fora do Pool VPN.", evidence.PublicIP, internal),
      "Ignorando interfaces virtuais (WSL/VirtualBox) devido à confirmação de rede física.",
  };
  return result;
}

void scoreInterfaceNames(const VPNEvidence& evidence, Score& score) {
  // Every matching interface scores, so two of them give 80 points and two factors, enough for
  // detection without other clues.
  for (const auto& iface : evidence.Interfaces) {
    if (containsAnyWord(iface.Name, kVPNInterfaceWords)) {
      score.add(fmt::format("Interface suspeita encontrada: {}", iface.Name), kInterfaceNamePoints);
    }
  }
}

void scoreSplitRoutes(const VPNEvidence& evidence, const Private& ranges, Score& score) {
  // The first default route is the reference: a private route suggests split tunnelling only if it
  // leaves through a different interface. Without a named interface here there is nothing to
  // compare.
  const auto defaultRoute = std::find_if(evidence.Routes.begin(), evidence.Routes.end(),
                                         [](const auto& route) { return isDefaultDestination(route.Destination); });
  if (defaultRoute == evidence.Routes.end() || defaultRoute->Interface.empty()) return;

  bool genericSeen = false;
  for (const auto& route : evidence.Routes) {
    const std::string_view destination = route.Destination;
    // Host routes and broadcast entries cover a single address rather than a network, so they say
    // nothing about tunnelled ranges.
    if (isDefaultDestination(destination) || destination.find("/32") != std::string_view::npos ||
        destination.find("255.255.255.255") != std::string_view::npos) {
      continue;
    }
    if (containsAnyWord(route.Interface, kVirtualInterfaceWords)) continue;
    const auto address = netaddr::ParseAddress(common::TrimSpace(destination.substr(0, destination.find('/'))));
    if (!address || route.Interface == defaultRoute->Interface) continue;

    if (ranges.Corporate.Contains(*address)) {
      score.add(fmt::format("Rota Split-Tunneling para Rede Corporativa (10.x): {} via {}", route.Destination,
                            route.Interface),
                kCorporateSplitRoutePoints);
      break;
    }
    if (inAny(ranges.Other, *address) && !genericSeen) {
      // Recorded with 0 points because the 10 are added once after the loop; the entry still
      // counts as a factor.
      score.add(fmt::format("Rota Split-Tunneling genérica detectada (ex: {})", route.Destination), 0);
      genericSeen = true;
    }
  }
  if (genericSeen) score.Points += kGenericSplitRoutePoints;
}

void scoreShortInternalPath(const VPNEvidence& evidence, Score& score) {
  if (evidence.Traceroutes == nullptr) return;
  for (const auto& [target, hops] : *evidence.Traceroutes) {
    // The empty test also protects the back() calls below, which need at least one hop.
    if (!config::IsTenOr172Dot16Target(target) || hops.empty() || hops.size() > kMaxShortPathHops) continue;
    // A trace that gave up early is short too, so the last hop must have answered and be the
    // target itself.
    if (hops.back().Success && hops.back().Address == target) {
      score.add(fmt::format("Acesso direto à rede interna: {} em {} saltos", target, hops.size()),
                kShortInternalPathPoints);
      return;
    }
  }
}

void scoreSlowInternalTarget(const VPNEvidence& evidence, Score& score) {
  for (const auto& ping : evidence.TargetPings) {
    // Cut to whole milliseconds before the strict comparison: 100.9 ms becomes 100 and does not
    // count, 101 ms does.
    const auto latencyMs = std::chrono::duration_cast<std::chrono::milliseconds>(ping.AvgLatency).count();
    if (config::IsTenOr172Dot16Target(ping.Target) && ping.PacketLossPercent < kFullLoss &&
        latencyMs > kSlowInternalLatencyMs) {
      score.add(fmt::format("Latência alta para rede interna ({}: {}ms) sugere encapsulamento", ping.Target, latencyMs),
                kSlowInternalTargetPoints);
      return;
    }
  }
}

std::optional<netaddr::Address> interfaceAddress(std::string_view entry) {
  // Entries may come with or without a prefix length, so both forms are tried.
  if (auto prefix = netaddr::ParsePrefix(entry)) return prefix->Addr;
  return netaddr::ParseAddress(entry);
}

void scoreInterfaceInPool(const VPNEvidence& evidence, const Blocks& vpnPools, Score& score) {
  for (const auto& iface : evidence.Interfaces) {
    if (!iface.IPAddresses) continue;
    for (const auto& entry : *iface.IPAddresses) {
      const auto address = interfaceAddress(entry);
      if (address && inAny(vpnPools, *address)) {
        score.add(fmt::format("Interface com IP de VPN da KAVRELO: {} ({})", iface.Name, address->String()),
                  kInterfaceInPoolPoints);
        // Ends both loops: one pool address is enough, and further ones must not inflate the
        // score.
        return;
      }
    }
  }
}

// A single weak clue (or several very weak ones) is more often a home router or a
// hypervisor than a VPN.
bool isFalsePositive(const Score& score) {
  // One interface name gives 40 points with a single factor and is dropped, being under 70. A
  // state public address plus a slow internal target gives 30 with two factors and stands. A score
  // of 0 is not a false positive, so no discard note is added to it.
  return score.Points > 0 &&
         (score.Points < kMinimumScore || (score.Factors.size() <= 1 && score.Points < kMinimumSingleFactorScore));
}

}  // namespace

report::VPNAnalysisResult analyzeVPN(const VPNEvidence& evidence, const std::vector<std::string>& publicIPPools,
                                     const std::vector<std::string>& vpnPools) {
  const Private ranges;
  const Blocks stateBlocks = parseBlocks(publicIPPools);
  const Blocks pools = parseBlocks(vpnPools);
  const bool publicIsState = !evidence.PublicIP.empty() && textInAny(stateBlocks, evidence.PublicIP);

  // Must come before scoring, or virtual adapters on a desk machine could add points despite the
  // physical connection.
  if (auto physical = physicalAccess(evidence, publicIsState, pools, ranges)) return *physical;

  Score score;
  scoreInterfaceNames(evidence, score);
  scoreSplitRoutes(evidence, ranges, score);
  if (publicIsState) {
    score.add(fmt::format("IP Público ({}) pertence à rede do Governo (Possível VPN Full ou Acesso Direto não "
                          "confirmado)",
                          evidence.PublicIP),
              kStatePublicAddressPoints);
  }
  scoreShortInternalPath(evidence, score);
  scoreSlowInternalTarget(evidence, score);
  scoreInterfaceInPool(evidence, pools, score);
  // The strongest clue: its 80 points pass both the single-factor minimum of 70 and the detection
  // limit of 65 on their own.
  if (!evidence.EstadualIP.empty() && textInAny(pools, evidence.EstadualIP)) {
    score.add(fmt::format("Conexão na Rede Estadual originada de IP Pool VPN KAVRELO: {}", evidence.EstadualIP),
              kEstadualAddressInPoolPoints);
  }
  if (isFalsePositive(score)) {
    score.Factors.push_back(
        "VPN Descartada: Probabilidade baixa ou evidência única insuficiente (Considerado Falso Positivo).");
    // Cleared before the likelihood is computed, so a discarded verdict ends at 0 with a good
    // status while its factors remain as the explanation.
    score.Points = 0;
  }

  report::VPNAnalysisResult result;
  // Clues can add up beyond the scale: 80, 40 and 30 make 150, reported as 100.
  result.Likelihood = std::min(score.Points, kMaxLikelihood);
  result.IsDetected = result.Likelihood >= kDetectedLikelihood;
  // After the discard step, points are either 0 or at least 30: 0 is good, 30 to 64 is
  // informational, and 65 or more is a warning.
  if (score.Points == 0) {
    result.Status = StatusIndicator(kGood);
  } else {
    result.Status = StatusIndicator(result.IsDetected ? kWarning : kInfo);
  }
  if (!score.Factors.empty()) result.Factors = std::move(score.Factors);
  return result;
}

}  // namespace quorvane::analysis
