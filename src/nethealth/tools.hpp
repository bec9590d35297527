#pragma once

// The pieces the network run is made of: the readers of the ping and traceroute tools' output
// (tool_state.hpp probes and runs the tools) and the local network facts with the timed lookup.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::nethealth {

// ---- the output of ping and traceroute ----

common::Result<report::PingResult> parsePingOutput(std::string_view output, const std::string& target);
common::Result<std::vector<report::TraceHop>> parseTracerouteOutput(std::string_view output);

// ---- local network facts ----

common::Result<std::vector<report::InterfaceInfo>> getInterfaces();
common::Result<std::vector<std::string>> getDNSServers();
common::Result<std::vector<std::string>> getSystemdResolvedDNS();
common::Result<std::vector<report::RouteEntry>> getRoutingTable();
// Parses the output of "ip route show".
common::Result<std::vector<report::RouteEntry>> parseRoutingTable(std::string_view output);

// One lookup of the domain's IPv4 and IPv6 addresses sent only to server (UDP port 53),
// timed; failures are carried inside the record.
report::DNSQueryResult runDNSQueryTest(const std::string& domain, const std::string& server);

}  // namespace quorvane::nethealth
