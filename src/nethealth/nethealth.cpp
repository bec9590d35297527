/*
 * Runs the network diagnosis on the real system by handing runNetworkHealth the catalogue and a
 * table of functions for it to call.
 */
#include "nethealth/nethealth.hpp"

#include "nethealth/run.hpp"
#include "nethealth/tools.hpp"
#include "platform/netfacts/netfacts.hpp"

namespace quorvane::nethealth {
namespace {

// The ping entry is a lambda because runPingWith also takes a time limit; calling it with three
// arguments leaves that limit at its default, which is then derived from the ping arguments.
Pieces systemPieces() {
  return Pieces{
      .ProbeTraceroute = probeTracerouteTool,
      .ProbePing = probePingTool,
      .RunPingTest = [](const ToolState& ping, const std::string& target,
                        std::int64_t count) { return runPingWith(ping, target, count); },
      .RunTraceroute = [](const ToolState& traceroute,
                          const std::string& target) { return runTracerouteWith(traceroute, target); },
      .GetInterfaces = getInterfaces,
      .GetDNSServers = getDNSServers,
      .HasRoutingTool = hasRoutingTool,
      .GetRoutingTable = getRoutingTable,
      .DefaultGateway = platform::netfacts::DefaultGateway,
      .RunDNSQueryTest = runDNSQueryTest,
  };
}

}  // namespace

common::Result<report::NetworkHealth> Run(const config::NetworkCatalogue& catalogue) {
  return runNetworkHealth(catalogue, systemPieces());
}

}  // namespace quorvane::nethealth
