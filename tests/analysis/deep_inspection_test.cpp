/*
 * Checks how deep-inspection hits become counts, time statistics, a failure summary and a label,
 * first for one endpoint and then for a list of them. The helpers hit and deepEndpoint build the
 * input, so a case states little more than code, body match, time and error. The single-endpoint
 * tests read the value analyzeSingleDeepHealth returns. The list test passes in an AnalysisResults
 * that analyzeDeepHealth fills, and also reads the verdict it returns.
 */
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analysis/internal.hpp"
#include "analysis/labels.hpp"

namespace quorvane::analysis {
namespace {

using Counts = std::map<std::string, std::int64_t>;
using ::testing::UnorderedElementsAre;

// IsUp follows the code alone, 200 to 299 inclusive. A hit can therefore be up and still have to
// count as failed, as hit(200, false, 60) does through its body and hit(200, true, 80, "read:
// connection reset") through its error.
report::DeepHealthHitDetail hit(std::int64_t code, bool bodyMatch, std::int64_t ms, std::string error = "") {
  report::DeepHealthHitDetail h;
  h.StatusCode = code;
  h.BodyMatch = bodyMatch;
  h.ResponseTimeMs = ms;
  h.IsUp = code >= 200 && code <= 299;
  h.Error = std::move(error);
  return h;
}

// The URL is fixed here and compared literally in NoHitsIsInfoWithMissingMaps, so change both
// together.
report::DeepHealthResult deepEndpoint(std::vector<report::DeepHealthHitDetail> hits) {
  return {"https://api.kavrelo.example/healthz", std::move(hits)};
}

std::vector<report::DeepHealthHitDetail> repeat(const report::DeepHealthHitDetail& h, std::size_t times) {
  return std::vector<report::DeepHealthHitDetail>(times, h);
}

// The summary's entries; their order is not fixed.
std::vector<std::string> summaryEntries(const std::string& summary) {
  // Splits at ", ", so a reason that itself holds a comma and a space would come out as two
  // entries; keep such texts out of the test errors. An empty summary gives one empty entry, not
  // an empty list.
  std::vector<std::string> entries;
  std::size_t start = 0;
  // The step skips the two characters of the separator. The last entry has no separator after it,
  // so it is added after the loop.
  for (std::size_t end; (end = summary.find(", ", start)) != std::string::npos; start = end + 2) {
    entries.push_back(summary.substr(start, end - start));
  }
  entries.push_back(summary.substr(start));
  return entries;
}

TEST(AnalyzeSingleDeepHealth, OneTimeoutInThirtyHits) {
  auto hits = repeat(hit(200, true, 100), 29);
  // The failure sits in the middle of the list, so the counts can't depend on it being first or
  // last.
  hits.insert(hits.begin() + 7, hit(0, false, 10000, "context deadline exceeded"));
  const auto a = analyzeSingleDeepHealth(deepEndpoint(hits));
  EXPECT_EQ(a.TotalHits, 30);
  EXPECT_EQ(a.SuccessfulHits, 29);
  EXPECT_EQ(a.FailedHits, 1);
  // The kept mean of 100 ms would grade good; the single failure is what lowers the label to a
  // warning.
  EXPECT_EQ(a.OverallStatus, kWarning);
  EXPECT_EQ(a.FailureSummary, "1x context deadline exceeded");
  EXPECT_EQ(a.StatusCodeCounts, (Counts{{"0", 1}, {"200", 29}}));
  EXPECT_EQ(a.BodyMatchCounts, (Counts{{"false", 1}, {"true", 29}}));
  EXPECT_EQ(a.AvgTimeMs, 100);  // the failed hit's time is not kept
  EXPECT_EQ(a.MinTimeMs, 100);
  EXPECT_EQ(a.MaxTimeMs, 100);
  EXPECT_EQ(a.StdDevTimeMs, 0);
}

TEST(AnalyzeSingleDeepHealth, FailureReasonsAreCountedPerDistinctReason) {
  // A bad code wins over a body mismatch: the 503 with a wrong body joins "2x Status 503", and
  // only the two mismatching 200s count as "2x Body Mismatch". The 204 is the one success.
  const auto a = analyzeSingleDeepHealth(deepEndpoint({
      hit(503, true, 50),
      hit(200, false, 60),
      hit(503, false, 70),
      hit(200, true, 80, "read: connection reset"),  // an error wins over a good code
      hit(404, true, 40),
      hit(204, true, 30),
      hit(200, false, 20),
  }));
  EXPECT_EQ(a.FailedHits, 6);
  EXPECT_EQ(a.SuccessfulHits, 1);
  EXPECT_THAT(summaryEntries(a.FailureSummary),
              UnorderedElementsAre("2x Status 503", "2x Body Mismatch", "1x read: connection reset", "1x Status 404"));
  EXPECT_EQ(a.StatusCodeCounts, (Counts{{"200", 3}, {"204", 1}, {"404", 1}, {"503", 2}}));
  // Body matches are counted from the flag whatever the failure reason, so the mismatching 503 is
  // among the three false ones.
  EXPECT_EQ(a.BodyMatchCounts, (Counts{{"false", 3}, {"true", 4}}));
  EXPECT_EQ(a.OverallStatus, kWarning);
}

TEST(AnalyzeSingleDeepHealth, TimeStatisticsAndLabels) {
  // stddev is the sample deviation, which divides by n - 1. For 100 and 200 the mean is 150, the
  // squares sum to 5000, and the root of 5000 / 1 is about 70.71. A single kept time gives 0.
  struct Case {
    std::string name;
    std::vector<report::DeepHealthHitDetail> hits;
    double avg;
    std::int64_t min, max;
    double stddev;
    std::string_view label;
  };
  // Both limits include equality: a mean of exactly 800 ms is a warning and exactly 1500 ms is
  // bad. With no success left, the times are 0 but the label is bad.
  const std::vector<Case> cases = {
      {"one success", {hit(200, true, 120)}, 120, 120, 120, 0, kGood},
      {"two successes", {hit(200, true, 100), hit(200, true, 200)}, 150, 100, 200, 70.710678118654755, kGood},
      {"min and max follow the kept times",
       {hit(200, true, 300), hit(200, true, 90), hit(500, true, 5)},
       195,
       90,
       300,
       148.49242404917499,
       kWarning},
      {"mean at the warning line",
       {hit(200, true, 700), hit(200, true, 900)},
       800,
       700,
       900,
       141.42135623730951,
       kWarning},
      {"max starts from the first kept time, not from 0",
       {hit(200, true, -20), hit(200, true, -5)},
       -12.5,
       -20,
       -5,
       10.606601717798213,
       kGood},
      {"mean at the bad line", repeat(hit(200, true, 1500), 3), 1500, 1500, 1500, 0, kBad},
      {"all failed", {hit(0, false, 10000, "timeout"), hit(500, true, 30)}, 0, 0, 0, 0, kBad},
      {"a 2xx without the expected text fails", {hit(299, false, 10)}, 0, 0, 0, 0, kBad},
  };
  for (const auto& c : cases) {
    const auto a = analyzeSingleDeepHealth(deepEndpoint(c.hits));
    EXPECT_DOUBLE_EQ(a.AvgTimeMs, c.avg) << c.name;
    EXPECT_EQ(a.MinTimeMs, c.min) << c.name;
    EXPECT_EQ(a.MaxTimeMs, c.max) << c.name;
    EXPECT_NEAR(a.StdDevTimeMs, c.stddev, 1e-9) << c.name;
    EXPECT_EQ(a.OverallStatus, c.label) << c.name;
    EXPECT_EQ(a.FailureSummary.empty(), a.FailedHits == 0) << c.name;
  }
}

TEST(AnalyzeSingleDeepHealth, NoHitsIsInfoWithMissingMaps) {
  // Without hits the maps are absent rather than present and empty, and the label is Info rather
  // than Good. The URL is still carried over.
  const auto a = analyzeSingleDeepHealth(deepEndpoint({}));
  EXPECT_EQ(a.URL, "https://api.kavrelo.example/healthz");
  EXPECT_EQ(a.OverallStatus, kInfo);
  EXPECT_EQ(a.TotalHits, 0);
  EXPECT_FALSE(a.StatusCodeCounts.has_value());
  EXPECT_FALSE(a.BodyMatchCounts.has_value());
  EXPECT_TRUE(a.FailureSummary.empty());
}

TEST(AnalyzeDeepHealth, OverallLabelAndFlags) {
  struct Case {
    std::string name;
    std::optional<std::vector<report::DeepHealthResult>> results;
    std::string_view label;
    bool bad, warned;
    std::size_t analysed;
  };
  // These four endpoints grade differently on their own: all hits good, one of two failed (a
  // warning), the only hit failed (bad), and no hits (Info).
  const auto good = deepEndpoint({hit(200, true, 100)});
  const auto warned = deepEndpoint({hit(200, true, 100), hit(500, true, 100)});
  const auto bad = deepEndpoint({hit(500, true, 100)});
  const auto empty = deepEndpoint({});
  // The flags are independent of each other: a warned and a bad endpoint together set both, while
  // the overall label shows only the worse one.
  const std::vector<Case> cases = {
      {"not run", std::nullopt, kInfo, false, false, 0},
      {"empty list", std::vector<report::DeepHealthResult>{}, kInfo, false, false, 0},
      {"all good", std::vector{good, good}, kGood, false, false, 2},
      {"an endpoint without hits counts as good", std::vector{good, empty}, kGood, false, false, 2},
      {"one warned", std::vector{good, warned}, kWarning, false, true, 2},
      {"bad and warned", std::vector{warned, bad}, kBad, true, true, 2},
  };
  for (const auto& c : cases) {
    report::AnalysisResults r;
    const AppVerdict verdict = analyzeDeepHealth(c.results, r);
    EXPECT_EQ(r.DeepHealthStatus, c.label) << c.name;
    EXPECT_EQ(verdict.Bad, c.bad) << c.name;
    EXPECT_EQ(verdict.Warned, c.warned) << c.name;
    ASSERT_TRUE(r.DeepHealthAnalysis.has_value()) << c.name;  // written [] when empty
    EXPECT_EQ(r.DeepHealthAnalysis->size(), c.analysed) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::analysis
