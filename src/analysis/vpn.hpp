#pragma once

// How likely the user reached the state network through a VPN rather than from a desk
// on the physical network.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.hpp"

namespace quorvane::analysis {

using report::TraceMap;

// The pieces of evidence, all of which may be empty when their step did not run.
struct VPNEvidence {
  std::span<const report::RouteEntry> Routes;
  std::span<const report::InterfaceInfo> Interfaces;
  std::span<const report::PingResult> TargetPings;
  const TraceMap* Traceroutes = nullptr;
  std::string_view PublicIP;    // what the public speed-test service saw
  std::string_view EstadualIP;  // what the company's server saw through the state network
  std::string_view InternetIP;  // what the company's server saw through the internet
};

// Scores the evidence against the state's public address blocks and the VPN pools
// (entries that are not CIDR blocks are skipped). Cannot fail.
report::VPNAnalysisResult analyzeVPN(const VPNEvidence& evidence, const std::vector<std::string>& publicIPPools,
                                     const std::vector<std::string>& vpnPools);

}  // namespace quorvane::analysis
