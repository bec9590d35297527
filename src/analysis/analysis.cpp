/*
 * Turns one collected report into the final document by running the graders in a fixed order over
 * a single copy of it. Their labels gather in one shared results object, and later steps lean on
 * earlier ones: the velocimetro step takes the VPN flag, the overall status takes both service
 * verdicts, and the diagnosis takes the results as filled so far.
 */
#include "analysis/analysis.hpp"

#include "analysis/evidence.hpp"
#include "analysis/internal.hpp"

namespace quorvane::analysis {

report::AnalyzedReport Analyze(const AnalysisSettings& settings, const std::vector<report::Snapshot>& snapshots,
                               const report::FullReport& collected) {
  // The grades kept in the collected records come first: the diagnosis reads them.
  report::AnalyzedReport analyzed;
  analyzed.Report = collected;
  gradeUnderLoad(analyzed.Report);
  // Refers to the graded copy, not to the argument, so the steps below see what gradeUnderLoad
  // changed.
  const report::FullReport& full = analyzed.Report;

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
  // A step that writes to results must stay above this line, or the evidence is gathered without
  // it.
  results.Diagnosis = diagnose(gatherEvidence(settings, snapshots, full, results));

  analyzed.Analysis = std::move(results);
  analyzed.StatusPage = snapshots;
  return analyzed;
}

}  // namespace quorvane::analysis
