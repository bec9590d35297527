#pragma once

// Steps 4 and 5: the company's speed test through one server URL.

#include <string>

#include "diagnostics/runner.hpp"

namespace quorvane::diagnostics {

VelocimetroOutcome runVelocimetroSuite(const std::string& url, const std::string& sessionID,
                                       const std::string& apiKey);

// Whether the server at url answers at all (any status counts).
bool quickCheckVelocimetro(const std::string& url);

}  // namespace quorvane::diagnostics
