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

struct RunResult {
  report::NetworkHealth Health;    // kept as filled, also when Err is set
  bool EstadualReachable = false;  // the state network answered the pre-test
  common::Error Err;
};

// Step 2: interfaces, resolvers, routes, gateway, pings, lookups and traceroutes.
RunResult Run(NetworkHealthConfig config);

}  // namespace quorvane::nethealth
