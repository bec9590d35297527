#include "analysis/analysis.hpp"

#include "analysis/evidence.hpp"
#include "analysis/internal.hpp"

namespace quorvane::analysis {

report::AnalyzedReport Analyze(const AnalysisSettings& settings, const std::vector<report::Snapshot>& snapshots,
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
  results.Diagnosis = diagnose(gatherEvidence(settings, snapshots, full, results));

  report::AnalyzedReport analyzed;
  analyzed.Report = full;
  gradeUnderLoad(analyzed.Report);
  analyzed.Analysis = std::move(results);
  analyzed.StatusPage = snapshots;
  return analyzed;
}

}  // namespace quorvane::analysis
