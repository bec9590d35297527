#pragma once

// The pieces of the text report, one formatter per frame part and per section. Each returns
// its text, empty when the part is left out; FormatFullReport joins them in report order.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.hpp"
#include "report/steps.hpp"

namespace quorvane::presenter {

// Step identifier to whole milliseconds, as the report keeps them.
using StepTimings = std::map<std::string, std::int64_t>;

// Frame. A step counts as run when its timing is present and not zero.
bool stepRan(const StepTimings& timings, report::Step step);
std::string formatStepTime(const StepTimings& timings, report::Step step);
std::string formatPlatformHeader(const report::AnalyzedReport& analyzed);
std::string formatReportHeader(const report::AnalyzedReport& analyzed);
std::string formatExecutionErrors(const report::AnalyzedReport& analyzed);
// Whose fault it probably is, framed, right after the header block; empty without a diagnosis.
std::string formatDiagnosis(const std::optional<report::Diagnosis>& diagnosis);
std::string formatSupportBox(const report::AnalyzedReport& analyzed);
std::string formatReportFooter(const report::AnalyzedReport& analyzed);

// Steps 0 and 1.
std::string formatPreflightResults(bool canPing, bool canTraceroute, bool canViewRoutes, const StepTimings& timings);
std::string formatSystemMetrics(const StepTimings& timings, const report::Metrics& metrics,
                                const report::AnalysisResults& analysis);

// Step 2.
std::string formatNetworkHealth(const StepTimings& timings, const report::NetworkHealth& network,
                                const report::AnalysisResults& analysis);
std::string formatPingResult(std::string_view title, const report::PingResult& result);
std::string formatDNSQueryResult(const report::DNSQueryResult& result);
std::string formatTracerouteResult(const std::vector<report::TraceHop>& hops);
std::string formatRoutingTable(const std::vector<report::RouteEntry>& routes);

// Step 3. The sanity-check endpoint is recognised by its URL; an empty URL names none.
std::string formatAppHealthResults(const std::optional<std::vector<report::AnalyzedEndpointResult>>& results,
                                   const StepTimings& timings, std::string_view sanityCheckURL);

// The path of one of the company's speed tests: step 4 through the internet, step 5 through
// the state network.
enum class SpeedPath { Internet, Estadual };

// Steps 4 and 5, and step 6.
std::string formatVelocimetroResult(SpeedPath path, const StepTimings& timings, const report::AnalyzedReport& analyzed);
std::string formatTraceResults(SpeedPath path, const report::TraceResult& trace,
                               const report::AnalysisResults& analysis);
std::string formatSpeedTestResults(SpeedPath path, const report::SpeedResult& speed,
                                   const report::AnalysisResults& analysis);
std::string formatPublicSpeedtest(const StepTimings& timings, const report::AnalyzedReport& analyzed);

// Step 7.
std::string formatDeepHealthResults(const StepTimings& timings, const report::AnalysisResults& analysis);

// Status page captures.
std::string formatInfraStatus(const report::AnalyzedReport& analyzed);
void formatIssueTree(std::string& out, std::string_view indent, const report::Issue& issue);

}  // namespace quorvane::presenter
