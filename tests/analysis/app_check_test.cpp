/*
 * Checks analyzeAppHealth on built endpoints: the label of each connection phase at its limits,
 * the shares of endpoints that make the verdict bad or warned, the sanity check's exclusion from
 * those shares, and the result without endpoints. The helpers build fast endpoints without errors,
 * and each test then worsens just the field it is about.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/internal.hpp"
#include "analysis/labels.hpp"
#include "test_settings.hpp"

namespace quorvane::analysis {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The phase times lie well under their warning lines (DNS 10 of 200 ms, TCP 20 of 300, TLS 30 of
// 700, server 40 of 900), so an endpoint counts against the verdict only through an error or a
// time that a test sets.
report::EndpointResult endpoint(std::string url, std::string error = "") {
  report::EndpointResult e;
  e.URL = std::move(url);
  // Has to come before the move below, after which the content of error can no longer be relied
  // on.
  e.Status = error.empty() ? "200 OK" : "DOWN";
  e.Error = std::move(error);
  e.TotalTime = milliseconds(120);
  e.DNSLookup = milliseconds(10);
  e.TCPConnection = milliseconds(20);
  e.TLSHandshake = milliseconds(30);
  e.ServerProcessing = milliseconds(40);
  return e;
}

std::vector<report::EndpointResult> healthy(int count) {
  std::vector<report::EndpointResult> endpoints;
  for (int i = 0; i < count; ++i) endpoints.push_back(endpoint("https://servico" + std::to_string(i) + ".example"));
  return endpoints;
}

TEST(AnalyzeAppHealth, PhaseLabelsAndCopiedFields) {
  struct Case {
    std::string name;
    nanoseconds dns, tcp, tls, ttfb;
    std::string_view dnsLabel, tcpLabel, tlsLabel, ttfbLabel;
  };
  // A time equal to a limit already gets the worse label: DNS at 199 ms is good, at 200 a warning,
  // at 500 bad. In the last row 199,999,999 ns is cut to 199 ms and stays good, where rounding
  // would give 200 ms and a warning.
  const std::vector<Case> cases = {
      {"fast", milliseconds(199), milliseconds(299), milliseconds(699), milliseconds(899), kGood, kGood, kGood, kGood},
      {"at the warning lines", milliseconds(200), milliseconds(300), milliseconds(700), milliseconds(900), kWarning,
       kWarning, kWarning, kWarning},
      {"at the bad lines", milliseconds(500), milliseconds(600), milliseconds(1200), milliseconds(1500), kBad, kBad,
       kBad, kBad},
      {"fractions of a millisecond are dropped", nanoseconds(199'999'999), nanoseconds(599'999'999),
       nanoseconds(1'199'999'999), nanoseconds(1'500'000'001), kGood, kWarning, kWarning, kBad},
  };
  for (const auto& c : cases) {
    report::EndpointResult e = endpoint("https://portal.example", "");
    e.DNSLookup = c.dns;
    e.TCPConnection = c.tcp;
    e.TLSHandshake = c.tls;
    e.ServerProcessing = c.ttfb;
    report::AnalysisResults r;
    analyzeAppHealth(std::vector{e}, kSanityURL, r);
    // Ends the test at the first case without exactly one entry, because front() below needs one.
    ASSERT_TRUE(r.AppHealthAnalysis && r.AppHealthAnalysis->size() == 1) << c.name;
    const auto& a = r.AppHealthAnalysis->front();
    EXPECT_EQ(a.DNSLookupStatus, c.dnsLabel) << c.name;
    EXPECT_EQ(a.TCPConnectionStatus, c.tcpLabel) << c.name;
    EXPECT_EQ(a.TLSHandshakeStatus, c.tlsLabel) << c.name;
    EXPECT_EQ(a.TTFBStatus, c.ttfbLabel) << c.name;
    EXPECT_EQ(a.URL, e.URL);
    EXPECT_EQ(a.OverallStatus, "200 OK");
    EXPECT_EQ(a.TotalTime, e.TotalTime);
    // The raw times keep their nanoseconds; the fraction is dropped only for choosing the label.
    EXPECT_EQ(a.RawDNSLookup, c.dns);
    EXPECT_EQ(a.RawTCPConnection, c.tcp);
    EXPECT_EQ(a.RawTLSHandshake, c.tls);
    EXPECT_EQ(a.RawServerProcessing, c.ttfb);
  }
}

TEST(AnalyzeAppHealth, BadAndWarnedSharesOfTheCountedEndpoints) {
  struct Case {
    std::string name;
    std::vector<report::EndpointResult> endpoints;
    bool bad, warned;
  };
  // Only Error is set and Status stays "200 OK", so these cases show that the error text alone
  // makes an endpoint bad.
  const auto withFailures = [](int total, int failed) {
    auto endpoints = healthy(total);
    for (std::size_t i = 0; i < static_cast<std::size_t>(failed); ++i)
      endpoints[i].Error = "Get \"https://x\": timeout";
    return endpoints;
  };
  // 700 ms is exactly the TLS warning line, which gives these endpoints one warning label and no
  // bad one.
  const auto withSlowTLS = [](int total, int slow) {
    auto endpoints = healthy(total);
    for (std::size_t i = 0; i < static_cast<std::size_t>(slow); ++i) endpoints[i].TLSHandshake = milliseconds(700);
    return endpoints;
  };
  const auto withSanity = [](std::vector<report::EndpointResult> endpoints) {
    endpoints.insert(endpoints.begin(), endpoint(kSanityURL, "lookup falhou"));
    return endpoints;
  };
  // This endpoint has no error, so the bad label alone has to bring the share to one in ten.
  auto slowBadAndWarn = healthy(10);
  slowBadAndWarn[0].ServerProcessing = milliseconds(1500);  // bad label: counted as bad, not as warned
  slowBadAndWarn[0].DNSLookup = milliseconds(200);
  // The sanity check must stay out of the total as well as out of the failures: if it were added
  // to the total only, one failure in ten would become one in eleven, 9.1 %, and no longer be bad.
  // Alone, it leaves a total of zero, which must give neither verdict.
  const std::vector<Case> cases = {
      {"all healthy", healthy(10), false, false},
      {"one failure in ten is exactly 10 %", withFailures(10, 1), true, false},
      {"one failure in nine is 11.1 %", withFailures(9, 1), true, false},
      {"one failure in eleven is 9.1 %", withFailures(11, 1), false, false},
      {"the failing sanity check is not counted", withSanity(healthy(10)), false, false},
      {"the sanity check does not dilute the share", withSanity(withFailures(10, 1)), true, false},
      {"only the sanity check: nothing counted", withSanity({}), false, false},
      {"two warned in ten is exactly 20 %", withSlowTLS(10, 2), false, true},
      {"one warned in six is 16.7 %", withSlowTLS(6, 1), false, false},
      {"a bad label makes the endpoint bad, not warned", slowBadAndWarn, true, false},
  };
  for (const auto& c : cases) {
    report::AnalysisResults r;
    const AppVerdict verdict = analyzeAppHealth(c.endpoints, kSanityURL, r);
    EXPECT_EQ(verdict.Bad, c.bad) << c.name;
    EXPECT_EQ(verdict.Warned, c.warned) << c.name;
    ASSERT_TRUE(r.AppHealthAnalysis) << c.name;
    // The sanity check is left out of the shares but keeps its entry in the list.
    EXPECT_EQ(r.AppHealthAnalysis->size(), c.endpoints.size()) << c.name;
  }
}

// The added slash makes the URL an ordinary one, so its failure counts: one in ten is 10 %, which
// is bad.
TEST(AnalyzeAppHealth, SanityCheckIsRecognisedByItsExactURL) {
  auto endpoints = healthy(9);
  endpoints.push_back(endpoint(std::string(kSanityURL) + "/", "lookup falhou"));
  report::AnalysisResults r;
  EXPECT_TRUE(analyzeAppHealth(endpoints, kSanityURL, r).Bad);
}

// A missing list and an empty one give the same result, a missing analysis rather than an empty
// one.
TEST(AnalyzeAppHealth, NoResultsLeaveTheListMissing) {
  using Endpoints = std::optional<std::vector<report::EndpointResult>>;
  for (const auto& endpoints : {Endpoints(), Endpoints(std::vector<report::EndpointResult>{})}) {
    report::AnalysisResults r;
    const AppVerdict verdict = analyzeAppHealth(endpoints, kSanityURL, r);
    EXPECT_FALSE(r.AppHealthAnalysis.has_value());
    EXPECT_FALSE(verdict.Bad);
    EXPECT_FALSE(verdict.Warned);
  }
}

}  // namespace
}  // namespace quorvane::analysis
