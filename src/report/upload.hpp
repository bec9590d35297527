#pragma once

#include <functional>
#include <string>
#include <tuple>

#include "common/error.hpp"
#include "platform/json/fields.hpp"
#include "report/report.hpp"

namespace quorvane::report {

// The central server's answer to an upload.
struct APIResponse {
  bool Success = false;
  std::string Message;
  std::string ReportID;
  std::string PublicID;

  static constexpr auto JSONFields() {
    namespace json = ::quorvane::platform::json;
    return std::tuple{
        json::Field{"success", &APIResponse::Success},
        json::Field{"message", &APIResponse::Message},
        json::Field{"report_id", &APIResponse::ReportID, true},
        json::Field{"public_id", &APIResponse::PublicID, true},
    };
  }
};

// Receives the text of each retry notice.
using UploadNotice = std::function<void(const std::string&)>;

// Default number of upload attempts (used when the caller asks for fewer than one).
inline constexpr int kDefaultUploadAttempts = 4;

// Posts the report in its compact JSON form to serverURL + "/report", retrying a failed
// attempt after 1 s, 2 s, 4 s... and telling `notice` (which may be empty) before each
// pause. Returns the first accepted answer, or the last failure.
common::Result<APIResponse> Upload(const std::string& serverURL, const std::string& apiKey,
                                   const std::string& clientVersion, int attempts, const UploadNotice& notice,
                                   const AnalyzedReport& report);

}  // namespace quorvane::report
