#pragma once

#include <string>

#include "config/config.hpp"
#include "report/upload.hpp"

namespace quorvane::cli {

// Sends an existing report file to the central server. Returns the exit status:
// 0 when the server took it, 1 (after the fatal line) when the file cannot be read,
// holds no report, or every attempt failed.
int handleUploadMode(const config::Settings& settings, const std::string& path);

// Uploads with the settings' server and key, logging each retry notice.
common::Result<report::APIResponse> uploadReport(const config::Settings& settings,
                                                 const report::AnalyzedReport& analyzed);

}  // namespace quorvane::cli
