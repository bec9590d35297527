#include "presenter/presenter.hpp"

#include "presenter/sections.hpp"

namespace quorvane::presenter {

std::string FormatFullReport(const PresenterSettings& settings, const report::AnalyzedReport& analyzed) {
  const report::FullReport& report = analyzed.Report;
  const report::AnalysisResults& analysis = analyzed.Analysis;
  const StepTimings& timings = report.StepTimings;

  std::string out = formatPlatformHeader(analyzed);
  out += formatReportHeader(analyzed);
  out += formatExecutionErrors(analyzed);
  out += formatPreflightResults(report.Preflight.CanPing, report.Preflight.CanTraceroute,
                                report.Preflight.CanViewRoutes, timings);
  out += formatSystemMetrics(timings, report.SysMetrics, analysis);
  out += formatNetworkHealth(timings, report.NetHealth, analysis);
  out += formatAppHealthResults(analysis.AppHealthAnalysis, timings, settings.SanityCheckURL);
  out += formatVelocimetroResult(SpeedPath::Internet, timings, analyzed);
  out += formatVelocimetroResult(SpeedPath::Estadual, timings, analyzed);
  out += formatPublicSpeedtest(timings, analyzed);
  out += formatDeepHealthResults(timings, analysis);
  out += formatInfraStatus(analyzed);
  out += "\n\n";
  out += formatSupportBox(analyzed);
  out += formatReportFooter(analyzed);
  return out;
}

}  // namespace quorvane::presenter
