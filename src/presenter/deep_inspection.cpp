/*
 * Builds the text of step 7, the deep inspection of the applications: the overall status, a table
 * of hits and latencies, then the failure summaries. It walks the results twice, because the whole
 * table has to be aligned before the failures can follow it.
 */
#include <fmt/printf.h>

#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {

std::string formatDeepHealthResults(const StepTimings& timings, const report::AnalysisResults& analysis) {
  const std::vector<report::AnalyzedDeepHealthResult>& results = itemsOf(analysis.DeepHealthAnalysis);
  // Results are shown even when no time was recorded for the step.
  if (!stepRan(timings, report::Step::DeepHealth) && results.empty()) return "";
  std::string out = fmt::sprintf("\n--- [Etapa 7] Inspeção Profunda de Aplicações %s ---\n",
                                 formatStepTime(timings, report::Step::DeepHealth));
  out += fmt::sprintf("  Status Geral da Etapa: %s\n", analysis.DeepHealthStatus);

  std::string table = "ENDPOINT (URL)\tSTATUS\tHITS (OK/TOTAL)\tLATÊNCIA (MÉDIA/MIN/MAX)\n";
  table += "---------------\t----------\t---------------\t------------------------\n";
  for (const report::AnalyzedDeepHealthResult& result : results) {
    // The average is rounded to whole milliseconds: 12.6 is printed as "13ms".
    table +=
        fmt::sprintf("%s\t%s\t%d/%d\t%.0fms / %dms / %dms\n", truncateWithin(result.URL, 40), result.OverallStatus,
                     result.SuccessfulHits, result.TotalHits, result.AvgTimeMs, result.MinTimeMs, result.MaxTimeMs);
  }
  out += platform::tabwriter::Align(table, kTableLayout);

  std::string failures;
  for (const report::AnalyzedDeepHealthResult& result : results) {
    if (result.FailureSummary.empty()) continue;
    failures += fmt::sprintf("  [AVISO] %s: %s\n", result.URL, result.FailureSummary);
  }
  // The heading appears only when at least one result has a failure summary.
  if (!failures.empty()) out += "\n  --- Detalhes das Falhas ---\n" + failures;
  out += kSectionRule;
  return out;
}

}  // namespace quorvane::presenter
