#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::report {

// Number of report files left in the working directory after a save.
inline constexpr int kReportsKept = 2;

// Writes the report as indented JSON to "report-<ID>.json" in the working directory
// (mode 0600), then trims the directory to the newest kReportsKept report files. The
// file is replaced whole: an interrupted save leaves an earlier file of that name
// untouched, never a partial one, and the fresh files that killed saves left behind are
// removed first. Gives the written file's full path.
common::Result<std::string> Save(const AnalyzedReport& report);

// Deletes all but the newest `keep` of the client's own report files in dir, oldest first:
// "report-", a session identifier of 32 lower-case hexadecimal digits, ".json". Files of
// any other name are the user's and stay. Problems go to the log only.
void cleanupReports(const std::filesystem::path& dir, int keep);

// Describes the running client: type "cli" or "gui" ("unknown" otherwise), the
// executable's path and name, and the client version.
ReportSource NewSource(std::string_view type, std::string_view clientVersion);

}  // namespace quorvane::report
