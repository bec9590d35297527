#pragma once

// The upload with its collaborators passed in, so that tests need not wait for real
// pauses.

#include <chrono>
#include <functional>
#include <string>

#include "platform/http/http.hpp"
#include "report/upload.hpp"

namespace quorvane::report {

inline constexpr std::chrono::seconds kUploadAttemptTimeout{30};

using Sleeper = std::function<void(std::chrono::nanoseconds)>;

common::Result<APIResponse> uploadWith(const std::string& serverURL, const std::string& apiKey,
                                       const std::string& clientVersion, int attempts, const UploadNotice& notice,
                                       const AnalyzedReport& report, const Sleeper& sleep);

// One attempt: POST the body and read the server's verdict.
common::Result<APIResponse> performSingleUpload(const platform::http::Client& client, const std::string& url,
                                                const std::string& body, const std::string& apiKey,
                                                const std::string& clientVersion);

}  // namespace quorvane::report
