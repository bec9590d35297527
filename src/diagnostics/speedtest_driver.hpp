#pragma once

// Steps 4 and 5: the company's speed test through one server URL.

#include <chrono>
#include <string>
#include <string_view>

#include "diagnostics/runner.hpp"
#include "platform/http/http.hpp"
#include "velocimetro/velocimetro.hpp"

namespace quorvane::diagnostics {

inline constexpr std::chrono::seconds kStateServerCheckTimeout{3};

// Pre-test trace of url, then the measurement against its scheme and host.
VelocimetroOutcome runVelocimetroSuite(const std::string& url, const std::string& sessionID, const std::string& apiKey,
                                       const SpeedStepTiming& timing);

// The measurement between the server's "start" and "end" notices. Only an end notice that cannot
// be built is an error, the measurement kept beside it; the notices' own failures are not.
common::Result<report::SpeedResult> runSpeedTest(const std::string& baseURL, const std::string& sessionID,
                                                 const std::string& apiKey, const SpeedStepTiming& timing);

// The notice of where the session's measurement begins or ends (phase "start" or "end"): a GET
// that ends at the answer's headers.
common::Result<platform::http::Request> noticeRequest(const std::string& baseURL, std::string_view phase,
                                                      const std::string& sessionID, const std::string& apiKey);

// Whether the server at url answers at all (any status counts): a HEAD, then a GET when
// the HEAD fails, each within its own limit.
bool quickCheckVelocimetro(const std::string& url, std::chrono::nanoseconds timeout = kStateServerCheckTimeout);

}  // namespace quorvane::diagnostics
