/*
 * Pins how the separate status labels of a run fold into one overall label, and how a series of
 * status snapshots becomes one infrastructure label. Each overall row starts from a run with
 * nothing wrong, applies its change, and goes with two verdicts to calculateOverallStatus, which
 * writes its answer into the same results object. The expected label therefore shows the weight of
 * that change alone. A second table covers the state network, whose labels count only while its
 * connectivity label says reachable. The infrastructure table shares none of this setup and
 * compares a returned label.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/internal.hpp"
#include "analysis/labels.hpp"

namespace quorvane::analysis {
namespace {

// A run where everything was measured and judged good, the state network reachable.
report::AnalysisResults allGood() {
  // Fields missing from the list below keep their initial value, among them the divergence label,
  // the VPN detection flag and OverallStatus. A new label that takes part in the overall status
  // belongs in the list, or the baseline leaves it unset. An unset label is not always neutral: an
  // empty state download label warns.
  report::AnalysisResults r;
  for (StatusIndicator* label : {&r.CPUStatus,
                                 &r.MemoryStatus,
                                 &r.DiskReadLatencyStatus,
                                 &r.DiskWriteLatencyStatus,
                                 &r.DiskUsageStatus,
                                 &r.GatewayPingStatus,
                                 &r.RedeEstadualPingStatus,
                                 &r.InternetPingStatus,
                                 &r.RedeEstadualDNSStatus,
                                 &r.InternetDNSStatus,
                                 &r.SystemDNSStatus,
                                 &r.PublicLatencyStatus,
                                 &r.PublicJitterStatus,
                                 &r.PublicPacketLossStatus,
                                 &r.PublicTTFBStatus,
                                 &r.PublicDownloadStatus,
                                 &r.PublicUploadStatus,
                                 &r.PublicDNSLookupStatus,
                                 &r.PublicTCPConnectionStatus,
                                 &r.PublicTLSHandshakeStatus,
                                 &r.EstadualLatencyStatus,
                                 &r.EstadualJitterStatus,
                                 &r.EstadualPacketLossStatus,
                                 &r.EstadualTTFBStatus,
                                 &r.EstadualDownloadStatus,
                                 &r.EstadualUploadStatus,
                                 &r.EstadualDNSLookupStatus,
                                 &r.EstadualTCPConnectionStatus,
                                 &r.EstadualTLSHandshakeStatus,
                                 &r.PublicSpeedtestPingStatus,
                                 &r.PublicSpeedtestJitterStatus,
                                 &r.PublicSpeedtestDownloadStatus,
                                 &r.PublicSpeedtestUploadStatus,
                                 &r.DeepHealthStatus}) {
    *label = StatusIndicator(kGood);
  }
  // Connectivity has its own vocabulary, so it gets the reachable label instead of good. Without
  // it the state network labels would be ignored, and the rows that expect them to count would
  // fail.
  r.EstadualConnectivityStatus = StatusIndicator(kReachable);
  r.VPNAnalysis.Status = StatusIndicator(kGood);
  return r;
}

using Results = report::AnalysisResults;

// One row: the change is applied to a fresh good run, and the verdicts go in beside it. Left out,
// both verdicts are value-initialized and add nothing, as the row with everything good shows. The
// label is a view that owns no text, so it must point at text that outlives the table.
struct OverallCase {
  std::string name;
  std::function<void(Results&)> change;
  std::string_view overall;
  AppVerdict app{};
  AppVerdict deep{};
};

// Sets one label field.
std::function<void(Results&)> set(StatusIndicator Results::*field, std::string_view label) {
  // The captures are copies because the function runs long after set has returned; references to
  // its parameters would dangle. The copied view still refers to the caller's text, which must
  // stay alive.
  return [field, label](Results& r) { r.*field = StatusIndicator(label); };
}

// Takes the state network out of reach and then sets one of its labels, to show that the label no
// longer counts. Passing kDivergence as connectivity checks the same gate for a diverging network.
std::function<void(Results&)> unreachableWith(StatusIndicator Results::*field, std::string_view label,
                                              std::string_view connectivity = kUnreachable) {
  return [=](Results& r) {
    r.EstadualConnectivityStatus = StatusIndicator(connectivity);
    r.*field = StatusIndicator(label);
  };
}

// For rows whose input is the untouched baseline or comes from the verdicts alone.
const auto nothing = [](Results&) {};

// Labels do not weigh the same. A memory warning makes the run a warning while bad memory leaves
// it good; gateway ping and internet TTFB work the other way round, where a warning is ignored and
// bad makes the run bad. Connection phases, the public speed test and the deep status label are
// ignored even when bad, but the deep verdict passed as an argument does count.
TEST(CalculateOverallStatus, BadWarningAndNeutralConditions) {
  const std::vector<OverallCase> cases = {
      {"everything good", nothing, kGood},
      {"VPN detected", [](Results& r) { r.VPNAnalysis.IsDetected = true; }, kWarning},
      {"CPU bad only warns", set(&Results::CPUStatus, kBad), kGood},
      {"CPU warning", set(&Results::CPUStatus, kWarning), kWarning},
      {"memory bad does not count", set(&Results::MemoryStatus, kBad), kGood},
      {"memory warning", set(&Results::MemoryStatus, kWarning), kWarning},
      {"gateway warning does not count", set(&Results::GatewayPingStatus, kWarning), kGood},
      {"gateway bad", set(&Results::GatewayPingStatus, kBad), kBad},
      {"internet TTFB warning does not count", set(&Results::PublicTTFBStatus, kWarning), kGood},
      {"internet TTFB bad", set(&Results::PublicTTFBStatus, kBad), kBad},
      {"disk read bad", set(&Results::DiskReadLatencyStatus, kBad), kBad},
      {"disk write warning", set(&Results::DiskWriteLatencyStatus, kWarning), kWarning},
      {"disk usage bad", set(&Results::DiskUsageStatus, kBad), kBad},
      {"internet ping warning", set(&Results::InternetPingStatus, kWarning), kWarning},
      {"internet DNS bad", set(&Results::InternetDNSStatus, kBad), kBad},
      {"system DNS warning", set(&Results::SystemDNSStatus, kWarning), kWarning},
      {"internet latency bad", set(&Results::PublicLatencyStatus, kBad), kBad},
      {"internet jitter warning", set(&Results::PublicJitterStatus, kWarning), kWarning},
      {"internet loss warning", set(&Results::PublicPacketLossStatus, kWarning), kWarning},
      {"internet download bad", set(&Results::PublicDownloadStatus, kBad), kBad},
      {"internet upload warning", set(&Results::PublicUploadStatus, kWarning), kWarning},
      {"internet DNS lookup phase bad does not count", set(&Results::PublicDNSLookupStatus, kBad), kGood},
      {"internet TLS phase bad does not count", set(&Results::PublicTLSHandshakeStatus, kBad), kGood},
      {"public speed test bad does not count", set(&Results::PublicSpeedtestDownloadStatus, kBad), kGood},
      {"deep status label itself does not count", set(&Results::DeepHealthStatus, kBad), kGood},
      {"info labels count as nothing", set(&Results::InternetDNSStatus, kInfo), kGood},
      {"empty labels count as nothing", set(&Results::PublicLatencyStatus, ""), kGood},
      {"app bad", nothing, kBad, {.Bad = true}},
      {"app warned", nothing, kWarning, {.Warned = true}},
      {"deep bad", nothing, kBad, {}, {.Bad = true}},
      {"deep warned", nothing, kWarning, {}, {.Warned = true}},
      {"a bad condition beats warnings",
       [](Results& r) {
         // Two warnings and one bad condition together must give bad, so the result is the most
         // severe finding and does not depend on how many warnings there are or which is found
         // first.
         r.CPUStatus = StatusIndicator(kWarning);
         r.VPNAnalysis.IsDetected = true;
         r.GatewayPingStatus = StatusIndicator(kBad);
       },
       kBad},
  };
  // Every row gets its own baseline, so no change leaks into the next one. The change must come
  // before the calculation, which reads the labels as they stand at that moment. A failed
  // expectation does not stop the loop, and the streamed name tells which row it was.
  for (const auto& c : cases) {
    Results r = allGood();
    c.change(r);
    calculateOverallStatus(c.app, c.deep, r);
    EXPECT_EQ(r.OverallStatus, c.overall) << c.name;
  }
}

// Connectivity is the gate: bad latency makes a reachable run bad but leaves an unreachable or
// diverging one good. Behind the gate, download can only warn, and does so for info, empty and bad
// alike. Packet loss counts only when bad, and upload or the TLS phase not even then.
TEST(CalculateOverallStatus, StateNetworkCountsOnlyWhenReachable) {
  const std::vector<OverallCase> cases = {
      {"reachable, state DNS bad", set(&Results::RedeEstadualDNSStatus, kBad), kBad},
      {"diverging, state DNS bad: the divergence warns",
       [](Results& r) {
         // The warning comes from the divergence label, not from the connectivity label. The last
         // row of this table sets connectivity to kDivergence without the divergence label and
         // expects good. Bad DNS stays out of the result here because the network is not plainly
         // reachable.
         r.EstadualConnectivityStatus = StatusIndicator(kDivergence);
         r.EstadualDivergencyStatus = StatusIndicator(kDivergence);
         r.RedeEstadualDNSStatus = StatusIndicator(kBad);
       },
       kWarning},
      {"unreachable with info speed labels",
       [](Results& r) {
         // Here all of the state labels changed are something other than good. An info download
         // would warn on a reachable network, so the good result shows that the gate is applied to
         // the download rule too.
         r.EstadualConnectivityStatus = StatusIndicator(kUnreachable);
         r.RedeEstadualPingStatus = StatusIndicator(kUnreachable);
         r.RedeEstadualDNSStatus = StatusIndicator(kUnreachable);
         for (auto* label : {&r.EstadualLatencyStatus, &r.EstadualJitterStatus, &r.EstadualPacketLossStatus,
                             &r.EstadualTTFBStatus, &r.EstadualDownloadStatus, &r.EstadualUploadStatus}) {
           *label = StatusIndicator(kInfo);
         }
       },
       kGood},
      {"unreachable, latency bad", unreachableWith(&Results::EstadualLatencyStatus, kBad), kGood},
      {"reachable, speed test failed: info download warns", set(&Results::EstadualDownloadStatus, kInfo), kWarning},
      {"reachable, empty download warns", set(&Results::EstadualDownloadStatus, ""), kWarning},
      {"reachable, bad download only warns", set(&Results::EstadualDownloadStatus, kBad), kWarning},
      {"reachable, latency bad", set(&Results::EstadualLatencyStatus, kBad), kBad},
      {"reachable, latency warning", set(&Results::EstadualLatencyStatus, kWarning), kWarning},
      {"reachable, jitter bad", set(&Results::EstadualJitterStatus, kBad), kBad},
      {"reachable, TTFB warning", set(&Results::EstadualTTFBStatus, kWarning), kWarning},
      {"reachable, state ping bad", set(&Results::RedeEstadualPingStatus, kBad), kBad},
      {"reachable, state ping warning", set(&Results::RedeEstadualPingStatus, kWarning), kWarning},
      {"reachable, loss bad", set(&Results::EstadualPacketLossStatus, kBad), kBad},
      {"reachable, loss warning does not count", set(&Results::EstadualPacketLossStatus, kWarning), kGood},
      {"reachable, upload bad does not count", set(&Results::EstadualUploadStatus, kBad), kGood},
      {"reachable, TLS phase bad does not count", set(&Results::EstadualTLSHandshakeStatus, kBad), kGood},
      {"unreachable, download info", unreachableWith(&Results::EstadualDownloadStatus, kInfo), kGood},
      {"diverging, latency bad", unreachableWith(&Results::EstadualLatencyStatus, kBad, kDivergence), kGood},
  };
  // These rows leave both verdicts at their defaults, so the result depends on the labels alone.
  for (const auto& c : cases) {
    Results r = allGood();
    c.change(r);
    calculateOverallStatus(c.app, c.deep, r);
    EXPECT_EQ(r.OverallStatus, c.overall) << c.name;
  }
}

// The most severe state in the series decides, wherever it stands: outage gives bad, degraded
// gives warning, maintenance gives info, operational gives good. So maintenance with degraded is a
// warning, and one outage between two operational snapshots is bad. An empty series is info, since
// nothing was observed, and a text that matches no known state, even by letter case alone, adds
// nothing.
TEST(AnalyzeInfrastructure, WorstStateOfTheRun) {
  struct InfraCase {
    std::string name;
    std::vector<std::string> states;
    std::string_view label;
  };
  const std::vector<InfraCase> cases = {
      {"no snapshots", {}, kInfo},
      {"status page down throughout", {"unreachable", "unreachable", "unreachable"}, kWarning},
      {"one outage among operational ones", {"operational", "outage", "operational"}, kBad},
      {"maintenance and degraded", {"maintenance", "degraded"}, kWarning},
      {"maintenance alone", {"operational", "maintenance"}, kInfo},
      {"not configured counts as nothing", {"not_configured", "not_configured"}, kGood},
      {"states are exact texts", {"Outage", "DEGRADED"}, kGood},
  };
  for (const auto& c : cases) {
    // Only GlobalState is filled in, and the snapshots keep the order of the row. A row without
    // states hands over an empty vector.
    std::vector<report::Snapshot> snapshots;
    for (const auto& state : c.states) {
      report::Snapshot s;
      s.GlobalState = state;
      snapshots.push_back(s);
    }
    EXPECT_EQ(analyzeInfrastructure(snapshots), c.label) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::analysis
