#pragma once

#include "common/error.hpp"
#include "config/config.hpp"
#include "report/report.hpp"

namespace quorvane::nethealth {

// Step 2: interfaces, resolvers, routes, gateway, pings, lookups and traceroutes. The record is
// kept as filled also when the error is set; its EstadualReachable tells whether the state
// network answered the pre-test.
common::Result<report::NetworkHealth> Run(const config::NetworkCatalogue& catalogue);

}  // namespace quorvane::nethealth
