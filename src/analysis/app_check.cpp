/*
 * Grades the quick check of the service endpoints. Each endpoint's timings become labels next to
 * the raw values, and the labelled entries go into the results. The same pass counts the bad and
 * the warned endpoints, and their shares of the counted ones form the verdict returned to the
 * caller for the overall status.
 */
#include "analysis/internal.hpp"
#include "analysis/labels.hpp"
#include "common/time.hpp"

namespace quorvane::analysis {

namespace {

// Limits in milliseconds, one warning and one bad value for each phase of a request.
constexpr double kDNSLookupWarn = 200, kDNSLookupBad = 500;
constexpr double kTCPConnectionWarn = 300, kTCPConnectionBad = 600;
constexpr double kTLSHandshakeWarn = 700, kTLSHandshakeBad = 1200;
constexpr double kTTFBWarn = 900, kTTFBBad = 1500;

// Shares of the counted endpoints, in percent, that make the quick check bad or warned.
constexpr double kBadShare = 10;
constexpr double kWarnedShare = 20;

report::AnalyzedEndpointResult analyzeEndpoint(const report::EndpointResult& endpoint) {
  report::AnalyzedEndpointResult analyzed;
  analyzed.URL = endpoint.URL;
  analyzed.OverallStatus = endpoint.Status;
  analyzed.Error = endpoint.Error;
  analyzed.TotalTime = endpoint.TotalTime;
  analyzed.RawDNSLookup = endpoint.DNSLookup;
  analyzed.RawTCPConnection = endpoint.TCPConnection;
  analyzed.RawTLSHandshake = endpoint.TLSHandshake;
  analyzed.RawServerProcessing = endpoint.ServerProcessing;
  analyzed.DNSLookupStatus = getStatus(common::WholeMilliseconds(endpoint.DNSLookup), kDNSLookupWarn, kDNSLookupBad);
  analyzed.TCPConnectionStatus =
      getStatus(common::WholeMilliseconds(endpoint.TCPConnection), kTCPConnectionWarn, kTCPConnectionBad);
  analyzed.TLSHandshakeStatus =
      getStatus(common::WholeMilliseconds(endpoint.TLSHandshake), kTLSHandshakeWarn, kTLSHandshakeBad);
  analyzed.TTFBStatus = getStatus(common::WholeMilliseconds(endpoint.ServerProcessing), kTTFBWarn, kTTFBBad);
  return analyzed;
}

bool anyLabelIs(const report::AnalyzedEndpointResult& e, std::string_view label) {
  return e.DNSLookupStatus == label || e.TCPConnectionStatus == label || e.TLSHandshakeStatus == label ||
         e.TTFBStatus == label;
}

// The share is inclusive: 1 bad of 10 is 10 percent and reaches kBadShare, 1 of 11 does not. With
// nothing counted the answer is false, which also avoids a division by zero.
bool reaches(int count, int counted, double share) {
  return counted > 0 && static_cast<double>(count) / static_cast<double>(counted) * 100 >= share;
}

}  // namespace

AppVerdict analyzeAppHealth(const std::optional<std::vector<report::EndpointResult>>& endpoints,
                            std::string_view sanityCheckURL, report::AnalysisResults& results) {
  // With no endpoints the verdict is the default one and AppHealthAnalysis is left untouched.
  if (!endpoints || endpoints->empty()) return {};

  results.AppHealthAnalysis.emplace();
  int counted = 0, bad = 0, warned = 0;
  for (const auto& endpoint : *endpoints) {
    // Stored before the sanity check is skipped, so that entry still appears in the list. The
    // reference is good only until the next emplace_back.
    const auto& analyzed = results.AppHealthAnalysis->emplace_back(analyzeEndpoint(endpoint));
    // The sanity check is meant to fail; its failure says nothing about the services.
    if (!sanityCheckURL.empty() && endpoint.URL == sanityCheckURL) continue;
    ++counted;
    // An error outweighs the labels, and an endpoint counts once at most: one with both a bad and
    // a warning label is only bad.
    if (!analyzed.Error.empty() || anyLabelIs(analyzed, kBad)) {
      ++bad;
    } else if (anyLabelIs(analyzed, kWarning)) {
      ++warned;
    }
  }
  // Both flags can be set together: 1 bad and 2 warned of 10 reach both shares.
  return {reaches(bad, counted, kBadShare), reaches(warned, counted, kWarnedShare)};
}

}  // namespace quorvane::analysis
