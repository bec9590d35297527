#include "analysis/analysis.hpp"

#include <algorithm>

#include "analysis/internal.hpp"

namespace quorvane::analysis {

AnalysisSettings settingsFrom(const config::Settings& settings) {
  AnalysisSettings analysis;
  analysis.Thresholds = settings.Thresholds;
  analysis.PublicIPPools = settings.PublicIPPools;
  analysis.VPNPools = settings.VPNPools;
  analysis.PublicEdgeAddress = settings.PublicEdgeAddress;
  analysis.InternalSystemsDomain = settings.InternalSystemsDomain;
  const auto& endpoints = settings.AppHealthEndpoints;
  const auto sanity = std::find_if(endpoints.begin(), endpoints.end(), [](const auto& e) { return e.SanityCheck; });
  if (sanity != endpoints.end()) analysis.SanityCheckURL = sanity->URL;
  return analysis;
}

report::AnalyzedReport analyzeWith(const AnalysisSettings& settings, const std::vector<report::Snapshot>& snapshots,
                                   const report::FullReport& full) {
  report::AnalysisResults results;
  analyzeNetHealth(full.NetHealth, full.PublicSpeedtestResult, full.EstadualVelocimetroResult,
                   full.PublicVelocimetroResult, settings, results);
  analyzeVelocimetro(full.PublicVelocimetroResult, full.EstadualVelocimetroResult, results.VPNAnalysis.IsDetected,
                     settings.Thresholds, results);
  analyzeSysMetrics(full.SysMetrics, results);
  analyzeSpeedtest(full.PublicSpeedtestResult, results);
  const AppVerdict app = analyzeAppHealth(full.AppHealth, settings.SanityCheckURL, results);
  const AppVerdict deep = analyzeDeepHealth(full.DeepHealthResults, results);
  calculateOverallStatus(app, deep, results);
  results.InfraStatus = analyzeInfrastructure(snapshots);

  report::AnalyzedReport analyzed;
  analyzed.Report = full;
  analyzed.Analysis = std::move(results);
  analyzed.StatusPage = snapshots;
  return analyzed;
}

report::AnalyzedReport Analyze(const std::vector<report::Snapshot>& snapshots, const report::FullReport& full) {
  return analyzeWith(settingsFrom(config::Get()), snapshots, full);
}

}  // namespace quorvane::analysis
