#pragma once

// The pieces the network run is made of: the ping and traceroute tools (probing,
// running, parsing) and the local network facts with the timed lookup.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::nethealth {

// ---- ping and traceroute through the system's tools ----

// Probe the options the installed tools accept, each at most once per process.
void probePing();
void probeTraceroute();

// What the probes settled on. Only meaningful after the matching probe ran.
std::string pingDisplayText();        // "ping -c <count> -i 0.4"
std::string tracerouteDisplayText();  // "traceroute -w 1 -q 3 -n -m 20"; empty when no option was accepted
common::Error pingProbeError();
common::Error tracerouteProbeError();

struct PingOutcome {
  report::PingResult Result;
  common::Error Err;
};

struct TracerouteOutcome {
  std::vector<report::TraceHop> Hops;
  common::Error Err;
};

PingOutcome RunPingTest(const std::string& target, std::int64_t count);
TracerouteOutcome RunTraceroute(const std::string& target);

PingOutcome parsePingOutput(std::string_view output, const std::string& target);
TracerouteOutcome parseTracerouteOutput(std::string_view output);

// ---- local network facts ----

struct InterfacesOutcome {
  std::vector<report::InterfaceInfo> Interfaces;
  common::Error Err;
};

struct ServersOutcome {
  std::vector<std::string> Servers;
  common::Error Err;
};

struct RoutesOutcome {
  std::vector<report::RouteEntry> Routes;
  common::Error Err;
};

InterfacesOutcome getInterfaces();
ServersOutcome getDNSServers();
ServersOutcome getSystemdResolvedDNS();
RoutesOutcome getRoutingTable();
// Parses the output of "ip route show".
RoutesOutcome parseRoutingTable(std::string_view output);

// One lookup of the domain's IPv4 and IPv6 addresses sent only to server (UDP port 53),
// timed; failures are carried inside the record.
report::DNSQueryResult RunDNSQueryTest(const std::string& domain, const std::string& server);

}  // namespace quorvane::nethealth
