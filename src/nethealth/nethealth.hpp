#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::nethealth {

// What step 2 tests: the built-in catalogue supplies the values.
struct NetworkHealthConfig {
  std::vector<std::string> PingTargets;
  std::vector<std::string> TracerouteTargets;
  std::vector<std::string> PublicDNSServers;
  std::vector<std::string> InternalDNSServers;
  std::vector<std::string> PublicDomains;
  std::vector<std::string> InternalDomains;
  std::int64_t PingCount = 0;
  std::int64_t PreTestPingCount = 0;
};

// Step 2: interfaces, resolvers, routes, gateway, pings, lookups and traceroutes. The record is
// kept as filled also when the error is set; its isEstadualReachable tells whether the state
// network answered the pre-test.
common::Result<report::NetworkHealth> Run(NetworkHealthConfig config);

}  // namespace quorvane::nethealth
