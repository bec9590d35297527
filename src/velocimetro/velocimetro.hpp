#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "platform/http/http.hpp"
#include "report/report.hpp"

namespace quorvane::velocimetro {

// The company's speed-test protocol: latency, jitter and loss, download and upload rates.

// The input of one measurement.
struct SpeedTestConfig {
  std::string BaseURL{};  // scheme and host only, as GetBaseURL gives it
  std::string SessionID{};
  std::chrono::nanoseconds PingDuration{0};
  std::chrono::nanoseconds DownloadDuration{0};
  std::chrono::nanoseconds UploadDuration{0};
  std::string APIKey{};
};

// Runs the whole measurement. It does not fail: a phase that fails shows as zero figures with
// its failure, and a log line.
report::SpeedResult Run(const SpeedTestConfig& config);

// A request carrying the session ("X-Test-Session-ID") and bearer ("Authorization") headers,
// each only when its value is not empty. The deadline, when set, bounds the whole exchange; the
// body source, when set, is the streamed body of a POST.
common::Result<platform::http::Request> NewRequest(std::optional<std::chrono::steady_clock::time_point> deadline,
                                                   const std::string& method, const std::string& url,
                                                   const std::string& sessionID, const std::string& apiKey,
                                                   platform::http::BodySource body = {});

// "scheme://host[:port]" of a URL, without path, query or fragment; or the parser's error.
common::Result<std::string> GetBaseURL(const std::string& url);

}  // namespace quorvane::velocimetro
