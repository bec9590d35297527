#include "nethealth/nethealth.hpp"

#include "nethealth/run.hpp"
#include "nethealth/tools.hpp"
#include "platform/netfacts/netfacts.hpp"

namespace quorvane::nethealth {
namespace {

Pieces systemPieces() {
  return Pieces{
      .ProbeTraceroute =
          [] {
            probeTraceroute();
            return tracerouteProbeError();
          },
      .ProbePing =
          [] {
            probePing();
            return pingProbeError();
          },
      .TracerouteDisplayText = tracerouteDisplayText,
      .PingDisplayText = pingDisplayText,
      .RunPingTest = RunPingTest,
      .RunTraceroute = RunTraceroute,
      .GetInterfaces = getInterfaces,
      .GetDNSServers = getDNSServers,
      .HasRoutingTool = hasRoutingTool,
      .GetRoutingTable = getRoutingTable,
      .DefaultGateway = platform::netfacts::DefaultGateway,
      .RunDNSQueryTest = RunDNSQueryTest,
  };
}

}  // namespace

common::Result<report::NetworkHealth> Run(const config::NetworkCatalogue& catalogue) {
  return runNetworkHealth(catalogue, systemPieces());
}

}  // namespace quorvane::nethealth
