#pragma once

// The probe through the environment's proxy, made when the direct way reached nothing.

#include <optional>
#include <vector>

#include "diagnostics/runner.hpp"

namespace quorvane::diagnostics {

// Whether the quick check found that no service answered directly, its sanity check left aside
// (it never answers).
bool noServiceAnswered(const std::optional<std::vector<report::EndpointResult>>& results);

// With a proxy for https in the environment and no probe made yet: one GET of the catalogue's first
// service through it, recorded in the report's proxy record and logged.
void probeProxyOnce(report::FullReport& report, const SuiteConfig& config, const Collectors& collectors);

}  // namespace quorvane::diagnostics
