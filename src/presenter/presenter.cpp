#include "presenter/presenter.hpp"

#include "common/text.hpp"
#include "platform/json/texts.hpp"
#include "presenter/sections.hpp"
#include "report/json_fields.hpp"

namespace quorvane::presenter {

namespace {

// Texts from servers, tools and the machine can hold what a terminal takes as a command: the
// report is printed from a copy whose every text is a TerminalText (the saved and uploaded
// report keep the original).
report::AnalyzedReport printableCopy(const report::AnalyzedReport& analyzed) {
  report::AnalyzedReport shown = analyzed;
  platform::json::RewriteTexts(shown, [](const std::string& text) { return common::TerminalText(text); });
  return shown;
}

}  // namespace

std::string FormatFullReport(const PresenterSettings& given, const report::AnalyzedReport& original) {
  PresenterSettings settings = given;
  settings.SanityCheckURL = common::TerminalText(given.SanityCheckURL);
  const report::AnalyzedReport analyzed = printableCopy(original);
  const report::FullReport& report = analyzed.Report;
  const report::AnalysisResults& analysis = analyzed.Analysis;
  const StepTimings& timings = report.StepTimings;

  std::string out = formatPlatformHeader(analyzed);
  out += formatReportHeader(analyzed);
  out += formatExecutionErrors(analyzed);
  out += formatDiagnosis(analysis.Diagnosis);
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
