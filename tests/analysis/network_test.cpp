/*
 * Checks how pings, DNS lookups and the divergence flag become the network labels. The ping and
 * query helpers build single measurements, and analyzeNet runs analyzeNetHealth on them with its
 * other inputs empty. The labels depend on one another: the state targets' pings decide
 * connectivity, and connectivity decides how some DNS failures are judged. Several tests therefore
 * set pings, flag and queries together.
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

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// With 100 packets sent, the loss in percent is also the number lost. The received count is cut to
// a whole number, so a loss of 99.9 leaves 0 received; GradePing still expects a warning there,
// not bad.
report::PingResult ping(std::string target, double lossPercent, nanoseconds avg) {
  report::PingResult p;
  p.Target = std::move(target);
  p.PacketsSent = 100;
  p.PacketLossPercent = lossPercent;
  p.PacketsRecv = static_cast<std::int64_t>(100 - lossPercent);
  p.AvgLatency = avg;
  return p;
}

// Starts from fresh results, so a label seen by a test was written by this call or is the default.
report::AnalysisResults analyzeNet(const report::NetworkHealth& net) {
  report::AnalysisResults r;
  analyzeNetHealth(net, {}, {}, {}, testSettings(), r);
  return r;
}

TEST(GradePing, LossFirstThenWholeMilliseconds) {
  struct Case {
    double loss;
    nanoseconds avg;
    std::string_view label;
  };
  // Loss must exceed 2 % to matter, and only 100 % is bad. Latency is cut to whole milliseconds
  // before grading: 199.999 ms counts as 199 and is good, 399.999 ms as 399 and is a warning. A
  // ping with 3 % loss and 450 ms is a warning, although the latency alone would be bad.
  const std::vector<Case> cases = {
      {100, milliseconds(1), kBad},     {99.9, milliseconds(1), kWarning},    {2.01, milliseconds(1), kWarning},
      {2, milliseconds(1), kGood},      {0, milliseconds(199), kGood},        {0, microseconds(199'999), kGood},
      {0, milliseconds(200), kWarning}, {0, microseconds(399'999), kWarning}, {0, milliseconds(400), kBad},
      {3, milliseconds(450), kWarning},  // loss is judged before latency
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gradePing(ping("8.8.8.8", c.loss, c.avg)), c.label) << c.loss << "% " << c.avg.count() << "ns";
  }
}

TEST(AnalyzeNetHealth, Gateway) {
  struct Case {
    std::string name;
    report::PingResult gateway;
    std::string_view label;
  };
  // The gateway is judged more strictly than other targets: 5 ms is a warning, 20 ms is bad, and 1
  // % loss is bad even at 1 ms. An empty target means no gateway and gives Info despite its 100 %
  // loss.
  const std::vector<Case> cases = {
      {"no gateway found", ping("", 100, milliseconds(0)), kInfo},
      {"4.9 ms counts as 4", ping("192.168.0.1", 0, microseconds(4'900)), kGood},
      {"5 ms", ping("192.168.0.1", 0, milliseconds(5)), kWarning},
      {"19.99 ms", ping("192.168.0.1", 0, microseconds(19'990)), kWarning},
      {"20 ms", ping("192.168.0.1", 0, milliseconds(20)), kBad},
      {"1 ms with 1 % loss", ping("192.168.0.1", 1, milliseconds(1)), kBad},
  };
  for (const auto& c : cases) {
    report::NetworkHealth net;
    net.GatewayPing = c.gateway;
    EXPECT_EQ(analyzeNet(net).GatewayPingStatus, c.label) << c.name;
  }
}

TEST(AnalyzeNetHealth, TargetClassesAndStateNetworkReachability) {
  struct Case {
    std::string name;
    std::vector<report::PingResult> pings;
    std::string_view internet, estadualPing, connectivity;
  };
  const std::vector<Case> cases = {
      {"nothing pinged", {}, kGood, kUnreachable, kUnreachable},
      {"state target with 3 % loss answers", {ping("10.1.19.157", 3, milliseconds(10))}, kGood, kWarning, kReachable},
      {"every state target too slow counts as unanswered",
       {ping("10.1.1.1", 0, milliseconds(450)), ping("10.1.1.40", 0, milliseconds(450))},
       kGood,
       kUnreachable,
       kUnreachable},
      {"one state target answering is enough, the label is the worst",
       {ping("10.1.1.1", 100, milliseconds(0)), ping("10.1.1.2", 0, milliseconds(5))},
       kGood,
       kBad,
       kReachable},
      {"10.1.10.1 belongs to no class",
       {ping("10.1.10.1", 100, milliseconds(0)), ping("8.8.8.8", 0, milliseconds(10))},
       kGood,
       kUnreachable,
       kUnreachable},
      {"10.1.1.40 is a state target", {ping("10.1.1.40", 0, milliseconds(10))}, kGood, kGood, kReachable},
      {"only state targets leave the internet good",
       {ping("10.1.1.2", 0, milliseconds(250))},
       kGood,
       kWarning,
       kReachable},
      {"internet targets: public resolvers and the edge address",
       {ping("1.1.1.1", 0, milliseconds(250)), ping(kEdgeAddress, 100, milliseconds(0))},
       kBad,
       kUnreachable,
       kUnreachable},
      {"another public address is ignored", {ping("9.9.9.9", 100, milliseconds(0))}, kGood, kUnreachable, kUnreachable},
  };
  for (const auto& c : cases) {
    report::NetworkHealth net;
    net.TargetPings = c.pings;
    const auto r = analyzeNet(net);
    EXPECT_EQ(r.InternetPingStatus, c.internet) << c.name;
    EXPECT_EQ(r.RedeEstadualPingStatus, c.estadualPing) << c.name;
    EXPECT_EQ(r.EstadualConnectivityStatus, c.connectivity) << c.name;
    // The flag is not set in these cases, so the divergence label stays empty even where the pings
    // fail.
    EXPECT_EQ(r.EstadualDivergencyStatus, "") << c.name;
  }
}

TEST(AnalyzeNetHealth, StepNotRun) {
  // An untouched NetworkHealth stands for a step that did not run. The defaults differ on purpose
  // of the rules: Info without a gateway or queries, Good without internet targets, unreachable
  // without state targets.
  const auto r = analyzeNet(report::NetworkHealth{});
  EXPECT_EQ(r.GatewayPingStatus, kInfo);
  EXPECT_EQ(r.InternetPingStatus, kGood);
  EXPECT_EQ(r.RedeEstadualPingStatus, kUnreachable);
  EXPECT_EQ(r.EstadualConnectivityStatus, kUnreachable);
  EXPECT_EQ(r.RedeEstadualDNSStatus, kUnreachable);
  EXPECT_EQ(r.InternetDNSStatus, kInfo);
  EXPECT_EQ(r.SystemDNSStatus, kInfo);
  EXPECT_EQ(r.EstadualDivergencyStatus, "");
  EXPECT_EQ(r.VPNAnalysis.Status, kGood);
  EXPECT_EQ(r.VPNAnalysis.Likelihood, 0);
  // Without any sign of a VPN the factors are absent, not an empty list.
  EXPECT_FALSE(r.VPNAnalysis.Factors.has_value());
}

// A text in error marks the lookup as failed; the time is then still set but the failure decides.
report::DNSQueryResult query(std::string server, std::string domain, nanoseconds time, std::string error = "") {
  report::DNSQueryResult q;
  q.Server = std::move(server);
  q.Domain = std::move(domain);
  q.LookupTime = time;
  q.Error = std::move(error);
  return q;
}

TEST(AnalyzeNetHealth, StateDNSFollowsConnectivityAndDivergence) {
  struct Case {
    std::string name;
    std::vector<report::PingResult> pings;
    bool divergency;
    std::string_view connectivity, divergencyLabel, estadualDNS;
  };
  // Divergence replaces the connectivity label even when the pings answer. The state DNS label
  // still follows the pings: unreachable when they fail, and graded from the queries when they
  // answer.
  const std::vector<Case> cases = {
      {"reachable", {ping("10.1.1.2", 0, milliseconds(5))}, false, kReachable, "", kBad},
      {"unreachable", {ping("10.1.1.2", 100, milliseconds(0))}, false, kUnreachable, "", kUnreachable},
      {"divergence with the state pings unanswered",
       {ping("10.1.1.2", 100, milliseconds(0))},
       true,
       kDivergence,
       kDivergence,
       kUnreachable},
      {"divergence keeps the DNS label of a reachable network",
       {ping("10.1.1.2", 0, milliseconds(5))},
       true,
       kDivergence,
       kDivergence,
       kBad},
  };
  for (const auto& c : cases) {
    report::NetworkHealth net;
    net.TargetPings = c.pings;
    net.EstadualDivergency = c.divergency;
    // The one query fails, which alone grades as bad. An unreachable label therefore shows that
    // the connectivity rule replaced that grade.
    net.DNSQueries = {{query("10.1.1.2", "www.google.com", milliseconds(5), "i/o timeout")}};
    const auto r = analyzeNet(net);
    EXPECT_EQ(r.EstadualConnectivityStatus, c.connectivity) << c.name;
    EXPECT_EQ(r.EstadualDivergencyStatus, c.divergencyLabel) << c.name;
    EXPECT_EQ(r.RedeEstadualDNSStatus, c.estadualDNS) << c.name;
  }
}

TEST(AnalyzeDNSQueries, LabelsPerServerClass) {
  // A name below the internal domain. The rule looks for the domain with a dot before it, so this
  // name matches and the bare domain does not.
  const std::string internalHost = std::string("www.") + kInternalDomain;
  struct Case {
    std::string name;
    std::vector<report::DNSQueryResult> queries;
    std::string_view connectivity;
    DNSLabels expected;
  };
  const auto info = StatusIndicator(kInfo);
  const std::vector<Case> cases = {
      {"no queries", {}, kReachable, {info, info, info}},
      {"one failed and one slow at 201 ms",
       {query("8.8.8.8", "a.example", milliseconds(5), "timeout"), query("1.1.1.1", "a.example", milliseconds(201))},
       kReachable,
       {info, StatusIndicator(kWarning), info}},
      {"both failed",
       {query("8.8.8.8", "a.example", milliseconds(5), "timeout"),
        query("1.1.1.1", "a.example", milliseconds(5), "timeout")},
       kReachable,
       {info, StatusIndicator(kBad), info}},
      {"exactly 200 ms is not slow",
       {query("1.1.1.1", "a.example", milliseconds(200))},
       kReachable,
       {info, StatusIndicator(kGood), info}},
      {"a failure among answers is a warning",
       {query("10.1.1.100", "a.example", milliseconds(5)), query("10.1.1.2", "a.example", milliseconds(5), "x")},
       kReachable,
       {StatusIndicator(kWarning), info, info}},
      {"a slow answer that failed counts only as failed",
       {query("10.1.1.2", "a.example", milliseconds(900), "timeout"), query("10.1.1.2", "b.example", milliseconds(5))},
       kReachable,
       {StatusIndicator(kWarning), info, info}},
      {"other servers are the system class",
       {query("127.0.0.53", "a.example", milliseconds(5)), query("10.1.1.3", "a.example", milliseconds(5))},
       kReachable,
       {info, info, StatusIndicator(kGood)}},
      {"internal name failing on the system resolver is ignored while unreachable",
       {query("127.0.0.53", internalHost, milliseconds(5), "no such host")},
       kUnreachable,
       {info, info, info}},
      {"... and while diverging",
       {query("127.0.0.53", internalHost, milliseconds(5), "no such host")},
       kDivergence,
       {info, info, info}},
      {"... but counted while reachable",
       {query("127.0.0.53", internalHost, milliseconds(5), "no such host")},
       kReachable,
       {info, info, StatusIndicator(kBad)}},
      {"an internal name that answered is counted",
       {query("127.0.0.53", internalHost, milliseconds(5))},
       kUnreachable,
       {info, info, StatusIndicator(kGood)}},
      {"the bare internal domain does not end with a dot before it",
       {query("127.0.0.53", kInternalDomain, milliseconds(5), "no such host")},
       kUnreachable,
       {info, info, StatusIndicator(kBad)}},
      {"internal names on the state resolvers are always counted",
       {query("10.1.1.2", internalHost, milliseconds(5), "timeout")},
       kUnreachable,
       {StatusIndicator(kBad), info, info}},
  };
  for (const auto& c : cases) {
    // Calls the DNS step directly with the connectivity label as input, so a case can combine any
    // label with its queries without building matching pings.
    const DNSLabels labels = analyzeDNSQueries(c.queries, c.connectivity, kInternalDomain);
    EXPECT_EQ(labels.Estadual, c.expected.Estadual) << c.name;
    EXPECT_EQ(labels.Internet, c.expected.Internet) << c.name;
    EXPECT_EQ(labels.System, c.expected.System) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::analysis
