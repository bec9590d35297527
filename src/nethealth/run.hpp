#pragma once

// The network run with its pieces passed in, so that tests can drive it with fakes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nethealth/nethealth.hpp"
#include "nethealth/tool_state.hpp"
#include "nethealth/tools.hpp"

namespace quorvane::nethealth {

struct Pieces {
  // Find the options the installed tool accepts; the run probes each tool once and passes what
  // the probe left to every run of that tool.
  std::function<ToolState()> ProbeTraceroute;
  std::function<ToolState()> ProbePing;
  std::function<common::Result<report::PingResult>(const ToolState& ping, const std::string& target,
                                                   std::int64_t count)>
      RunPingTest;
  std::function<common::Result<std::vector<report::TraceHop>>(const ToolState& traceroute, const std::string& target)>
      RunTraceroute;
  std::function<common::Result<std::vector<report::InterfaceInfo>>()> GetInterfaces;
  std::function<common::Result<std::vector<std::string>>()> GetDNSServers;
  std::function<bool()> HasRoutingTool;
  std::function<common::Result<std::vector<report::RouteEntry>>()> GetRoutingTable;
  std::function<common::Result<std::string>()> DefaultGateway;
  std::function<report::DNSQueryResult(const std::string& domain, const std::string& server)> RunDNSQueryTest;
};

common::Result<report::NetworkHealth> runNetworkHealth(const config::NetworkCatalogue& catalogue, const Pieces& pieces);

// A target in the private 10.0.0.0/8 network, told by its text alone: it begins with "10.". The
// state network lives there, so these are the targets its pre-test pings and that are left out
// when it did not answer.
bool isTenNetworkTarget(std::string_view target);
// The targets isTenNetworkTarget accepts, in their order.
std::vector<std::string> tenNetworkTargets(const std::vector<std::string>& targets);

// True when at least one target answered at least one of count packets; all are pinged at once.
bool checkInternalConnectivity(const std::vector<std::string>& targets, std::int64_t count, const ToolState& ping,
                               const Pieces& pieces);

// The default gateway's ping. An empty result when no gateway was found; when its ping fails
// (unreadable output included) the result counts every packet as lost, as a target's does.
common::Result<report::PingResult> runGatewayPingTest(std::int64_t count, const ToolState& ping, const Pieces& pieces);

// The "ip" tool is on the executable search path.
bool hasRoutingTool();

}  // namespace quorvane::nethealth
