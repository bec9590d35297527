#include "analysis/analysis.hpp"

namespace quorvane::analysis {

// The grading rules are not built yet: the analysis block stays empty.
report::AnalyzedReport Analyze(const std::vector<report::Snapshot>& snapshots, const report::FullReport& full) {
  report::AnalyzedReport analyzed;
  analyzed.Report = full;
  analyzed.StatusPage = snapshots;
  return analyzed;
}

}  // namespace quorvane::analysis
