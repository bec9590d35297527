#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"
#include "report/report.hpp"

namespace quorvane::analysis {

// What the analysis grades against: the settings' thresholds and address pools, and the
// catalogue's values the labels compare with.
struct AnalysisSettings {
  config::ThresholdTable Thresholds{};
  std::vector<std::string> PublicIPPools;
  std::vector<std::string> VPNPools;
  std::string PublicEdgeAddress;
  std::string InternalSystemsDomain;
  std::string SanityCheckURL;  // the quick-check entry that must fail; "" when there is none
  std::vector<config::CompanyDomain> CompanyDomains;
};

// Joins the collected report, its status labels and the status-page snapshots into
// the document that is saved, uploaded and printed. Cannot fail.
report::AnalyzedReport Analyze(const AnalysisSettings& settings, const std::vector<report::Snapshot>& snapshots,
                               const report::FullReport& full);

}  // namespace quorvane::analysis
