#pragma once

// Steps 4 and 5: the company's speed test through one server URL.

#include <chrono>
#include <string>

#include "diagnostics/runner.hpp"

namespace quorvane::diagnostics {

inline constexpr std::chrono::seconds kStateServerCheckTimeout{3};

VelocimetroOutcome runVelocimetroSuite(const std::string& url, const std::string& sessionID,
                                       const std::string& apiKey);

// Whether the server at url answers at all (any status counts): a HEAD, then a GET when
// the HEAD fails, each within its own limit.
bool quickCheckVelocimetro(const std::string& url, std::chrono::nanoseconds timeout = kStateServerCheckTimeout);

}  // namespace quorvane::diagnostics
