#pragma once

#include <vector>

#include "report/report.hpp"

namespace quorvane::analysis {

// Joins the collected report, its status labels and the status-page snapshots into
// the document that is saved, uploaded and printed. Cannot fail.
report::AnalyzedReport Analyze(const std::vector<report::Snapshot>& snapshots, const report::FullReport& full);

}  // namespace quorvane::analysis
