/*
 * Grades the deep inspection, where a service is hit several times. The hits of one service are
 * split into successes and failures: successes supply the time statistics, failures a tally of
 * reasons. The service's label is the worse of its failure label and its average-time label, and
 * the service labels are then folded into one status for the report and a verdict for the caller.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "analysis/internal.hpp"
#include "analysis/labels.hpp"

namespace quorvane::analysis {

namespace {

constexpr double kAvgTimeWarnMs = 800, kAvgTimeBadMs = 1500;

bool isSuccessCode(std::int64_t code) { return code >= 200 && code <= 299; }

// Names one reason per failed hit, in order of precedence: an error text, then the status code,
// then the body. The last return holds only because the caller passes failed hits alone.
std::string failureReason(const report::DeepHealthHitDetail& hit) {
  if (!hit.Error.empty()) return hit.Error;
  if (!isSuccessCode(hit.StatusCode)) return fmt::format("Status {}", hit.StatusCode);
  return "Body Mismatch";
}

// Distinct reasons in the order they first occurred, with their counts.
class FailureTally {
 public:
  void add(std::string reason) {
    // A linear search in a vector, because a map would lose the order of first occurrence.
    const auto it = std::find_if(counts_.begin(), counts_.end(), [&](const auto& c) { return c.first == reason; });
    if (it != counts_.end()) {
      ++it->second;
    } else {
      counts_.emplace_back(std::move(reason), 1);
    }
  }

  // Two hits with status 503 and one with a wrong body give "2x Status 503, 1x Body Mismatch"; no
  // failures give an empty text.
  std::string summary() const {
    std::string text;
    for (const auto& [reason, count] : counts_) {
      if (!text.empty()) text += ", ";
      text += fmt::format("{}x {}", count, reason);
    }
    return text;
  }

 private:
  std::vector<std::pair<std::string, std::int64_t>> counts_;
};

// Needs a total above 0: for 0 of 0 the first test would already answer kBad. The caller returns
// early when there are no hits.
StatusIndicator failureLabel(std::int64_t failed, std::int64_t total) {
  if (failed == total) return StatusIndicator(kBad);
  if (failed == 0) return StatusIndicator(kGood);
  return StatusIndicator(kWarning);
}

}  // namespace

double calculateMean(const std::vector<double>& values) {
  if (values.empty()) return 0;
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Sample deviation, dividing by n - 1, so fewer than two values give 0. For 100 and 200 with mean
// 150 the squares sum to 5000, and the result is about 70.7.
double calculateStdDev(const std::vector<double>& values, double mean) {
  if (values.size() < 2) return 0;
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

report::AnalyzedDeepHealthResult analyzeSingleDeepHealth(const report::DeepHealthResult& result) {
  report::AnalyzedDeepHealthResult analyzed;
  analyzed.URL = result.URL;
  // A service without hits gets kInfo and no count maps; that label sets neither flag of the
  // verdict.
  if (result.Hits.empty()) {
    analyzed.OverallStatus = StatusIndicator(kInfo);
    return analyzed;
  }

  analyzed.TotalHits = static_cast<std::int64_t>(result.Hits.size());
  auto& codes = analyzed.StatusCodeCounts.emplace();
  auto& bodies = analyzed.BodyMatchCounts.emplace();
  std::vector<double> times;
  FailureTally failures;
  for (const auto& hit : result.Hits) {
    ++codes[std::to_string(hit.StatusCode)];
    ++bodies[hit.BodyMatch ? "true" : "false"];
    // IsUp is the collector's own view; success here also asks for the expected body.
    if (isSuccessCode(hit.StatusCode) && hit.BodyMatch && hit.Error.empty()) {
      ++analyzed.SuccessfulHits;
      // Failed hits add no time, so a quick refusal or a long timeout can't shift the statistics.
      times.push_back(static_cast<double>(hit.ResponseTimeMs));
      // Both bounds start from the first kept time, not from 0.
      const bool first = times.size() == 1;
      analyzed.MinTimeMs = first ? hit.ResponseTimeMs : std::min(analyzed.MinTimeMs, hit.ResponseTimeMs);
      analyzed.MaxTimeMs = first ? hit.ResponseTimeMs : std::max(analyzed.MaxTimeMs, hit.ResponseTimeMs);
    } else {
      ++analyzed.FailedHits;
      failures.add(failureReason(hit));
    }
  }

  analyzed.AvgTimeMs = calculateMean(times);
  analyzed.StdDevTimeMs = calculateStdDev(times, analyzed.AvgTimeMs);
  // When all hits fail the average is 0, but the failure label is already kBad and decides. A
  // single failure among several hits gives at least kWarning, however fast the rest were.
  analyzed.OverallStatus = getWorseStatus(failureLabel(analyzed.FailedHits, analyzed.TotalHits),
                                          getStatus(analyzed.AvgTimeMs, kAvgTimeWarnMs, kAvgTimeBadMs));
  analyzed.FailureSummary = failures.summary();
  return analyzed;
}

AppVerdict analyzeDeepHealth(const std::optional<std::vector<report::DeepHealthResult>>& deepResults,
                             report::AnalysisResults& results) {
  AppVerdict verdict;
  // Created before the check for input, so the list exists, though empty, even when nothing was
  // inspected.
  auto& analyses = results.DeepHealthAnalysis.emplace();
  if (!deepResults || deepResults->empty()) {
    results.DeepHealthStatus = StatusIndicator(kInfo);
    return verdict;
  }
  for (const auto& result : *deepResults) {
    const auto& analyzed = analyses.emplace_back(analyzeSingleDeepHealth(result));
    verdict.Bad = verdict.Bad || analyzed.OverallStatus == kBad;
    verdict.Warned = verdict.Warned || analyzed.OverallStatus == kWarning;
  }
  // One bad service is enough for kBad here, unlike the quick check, which works with shares.
  if (verdict.Bad) {
    results.DeepHealthStatus = StatusIndicator(kBad);
  } else if (verdict.Warned) {
    results.DeepHealthStatus = StatusIndicator(kWarning);
  } else {
    results.DeepHealthStatus = StatusIndicator(kGood);
  }
  return verdict;
}

}  // namespace quorvane::analysis
