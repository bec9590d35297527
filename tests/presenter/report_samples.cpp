/*
 * Builds the small report that the presenter tests start from and reads their expected texts from
 * disk. The values set here appear word for word in the tests and fixtures, so changing one means
 * changing those as well.
 */
#include "presenter/report_samples.hpp"

#include "support/files.hpp"

namespace quorvane::presenter::testing {

common::Time SampleTime() { return common::Time::FromUnix(1700000000, 0, -3 * 3600, "-03"); }

report::AnalyzedReport MinimalReport() {
  report::AnalyzedReport analyzed;
  report::FullReport& r = analyzed.Report;
  r.ID = "0123456789abcdef0123456789abcdef";
  r.Source.ClientVersion = "1.0.0";
  r.SysMetrics.OS = "linux";
  r.SysMetrics.Arch = "amd64";
  r.Timestamp = SampleTime();
  r.ExecutionScore = "1/1";
  r.ExecutionLog.Steps = {{"preflight", true, true, ""}};
  r.StepTimings = {{"preflight", 12}};
  r.Preflight.CanPing = true;
  r.Preflight.CanTraceroute = true;
  // The section functions print nothing for a speed test with exactly this error text, so the
  // three speed sections stay out of the minimal report.
  r.PublicVelocimetroResult.Error = "Etapa ignorada pelo usuário";
  r.EstadualVelocimetroResult.Error = "Etapa ignorada pelo usuário";
  r.PublicSpeedtestResult.Error = "Etapa ignorada pelo usuário";
  analyzed.Analysis.OverallStatus = "✅ Bom";
  analyzed.Analysis.InfraStatus = "✅ Bom";
  report::Snapshot start;
  start.StepID = "start";
  start.Timestamp = SampleTime();
  start.GlobalState = "operational";
  analyzed.StatusPage = std::vector<report::Snapshot>{start};
  return analyzed;
}

// QV_FIXTURES_DIR must be defined by the build as a string.
std::string Fixture(const std::string& name) {
  return quorvane::testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/presenter/" + name);
}

}  // namespace quorvane::presenter::testing
