/*
 * Checks how measured network speeds turn into status labels, in three separate steps.
 * analyzeVelocimetro grades an internet and a state network measurement against configurable
 * profiles, chosen by network and VPN use; analyzeSpeedtest grades a public speed test against
 * fixed lines; gradeUnderLoad judges how far latency rises during transfers. The profile tests
 * start from a measurement that is good everywhere, move one metric, and compare all nine labels
 * of both networks, so a mixed-up threshold or a write to the wrong network shows. That comparison
 * needs the label arrays and the Metric enum to keep one common order.
 */
#include <array>
#include <chrono>
#include <functional>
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
using Labels = std::array<StatusIndicator, 9>;

// A measurement that every profile grades good.
report::VelocimetroResult goodSpeedTest() {
  // The values must stay good under the strictest profile in use: a ping of 5 ms is below the 20
  // ms line of the state network, and 500 Mbps is far above its 40 Mbps line. The duration has to
  // be positive, because a measurement without one is not graded at all.
  report::VelocimetroResult result;
  result.Speed.PingMs = 5;
  result.Speed.JitterMs = 1;
  result.Speed.PacketLossPercent = 0;
  result.Speed.DownloadMbps = 500;
  result.Speed.UploadMbps = 500;
  result.Speed.TotalDuration = std::chrono::seconds(70);
  result.Trace.DNSLookup = milliseconds(1);
  result.Trace.TCPConnection = milliseconds(1);
  result.Trace.TLSHandshake = milliseconds(1);
  result.Trace.ServerProcessing = milliseconds(1);
  return result;
}

// In the order latency, jitter, download, upload, packet loss, TTFB, DNS, TCP, TLS.
Labels publicLabels(const report::AnalysisResults& r) {
  // Metric values index this array, so moving an entry here means moving it in the enum and in
  // estadualLabels as well.
  return {r.PublicLatencyStatus,   r.PublicJitterStatus,        r.PublicDownloadStatus,
          r.PublicUploadStatus,    r.PublicPacketLossStatus,    r.PublicTTFBStatus,
          r.PublicDNSLookupStatus, r.PublicTCPConnectionStatus, r.PublicTLSHandshakeStatus};
}

// The same order as publicLabels lets one expected array and one index serve either network.
Labels estadualLabels(const report::AnalysisResults& r) {
  return {r.EstadualLatencyStatus,   r.EstadualJitterStatus,        r.EstadualDownloadStatus,
          r.EstadualUploadStatus,    r.EstadualPacketLossStatus,    r.EstadualTTFBStatus,
          r.EstadualDNSLookupStatus, r.EstadualTCPConnectionStatus, r.EstadualTLSHandshakeStatus};
}

// Fills all nine places with one label, as the starting point from which a test changes single
// entries.
Labels allOf(std::string_view label) {
  Labels labels;
  labels.fill(StatusIndicator(label));
  return labels;
}

// Unscoped on purpose of indexing: kLatency is 0 and kTLS is 8, which are the positions in Labels.
// A tenth metric would also need a larger array.
enum Metric { kLatency, kJitter, kDownload, kUpload, kLoss, kTTFB, kDNS, kTCP, kTLS };

// The metric names the one label that may differ, and set must touch only the measurement behind
// it. A case that expects good checks that its value lies just inside the good side.
struct MetricCase {
  std::string name;
  Metric metric;
  std::function<void(report::VelocimetroResult&)> set;
  std::string_view expected;
};

// Each case moves one metric onto a boundary of its profile; only that label may change,
// which also proves that each metric reads its own pair of thresholds.
void expectOnlyMetricChanges(const std::vector<MetricCase>& cases, bool estadual, bool vpn) {
  // The thresholds come from the shared test settings, so the boundary numbers in the tables hold
  // only as long as those settings keep them.
  const AnalysisSettings settings = testSettings();
  for (const auto& c : cases) {
    report::VelocimetroResult measured = goodSpeedTest();
    c.set(measured);
    report::AnalysisResults r;
    // The other network is passed as an empty measurement. It has no duration, so it is not graded
    // and its labels must stay unset. The internet result is the first argument and the state
    // network the second.
    if (estadual) {
      analyzeVelocimetro({}, measured, vpn, settings.Thresholds, r);
    } else {
      analyzeVelocimetro(measured, {}, vpn, settings.Thresholds, r);
    }
    // The expectation is good everywhere except at the metric under test. Comparing the whole
    // array catches a metric that also changes its neighbour's label.
    Labels expected = allOf(kGood);
    expected[c.metric] = StatusIndicator(c.expected);
    EXPECT_EQ(estadual ? estadualLabels(r) : publicLabels(r), expected) << c.name;
    // Catches a grade written to the network that was not measured.
    EXPECT_EQ(estadual ? publicLabels(r) : estadualLabels(r), allOf("")) << c.name;
  }
}

// Where lower is better, reaching a line is enough: a ping of 150 ms warns and 250 ms is bad.
// Where higher is better, the value must fall below it: 10 Mbps is still a warning, 9.99 is bad,
// and 20 is good. Phase times lose their fraction before the comparison, so 1,499,999,999 ns
// counts as 1499 ms and only warns, although rounding would make it 1500 and bad.
TEST(AnalyzeVelocimetro, InternetUsesProfileZero) {
  expectOnlyMetricChanges(
      {
          {"latency at warn", kLatency, [](auto& v) { v.Speed.PingMs = 150; }, kWarning},
          {"latency at bad", kLatency, [](auto& v) { v.Speed.PingMs = 250; }, kBad},
          {"jitter at warn", kJitter, [](auto& v) { v.Speed.JitterMs = 20; }, kWarning},
          {"jitter at bad", kJitter, [](auto& v) { v.Speed.JitterMs = 50; }, kBad},
          {"download exactly 10", kDownload, [](auto& v) { v.Speed.DownloadMbps = 10; }, kWarning},
          {"download 9.99", kDownload, [](auto& v) { v.Speed.DownloadMbps = 9.99; }, kBad},
          {"download exactly 20", kDownload, [](auto& v) { v.Speed.DownloadMbps = 20; }, kGood},
          {"upload exactly 5", kUpload, [](auto& v) { v.Speed.UploadMbps = 5; }, kWarning},
          {"upload 4.9", kUpload, [](auto& v) { v.Speed.UploadMbps = 4.9; }, kBad},
          {"loss at warn", kLoss, [](auto& v) { v.Speed.PacketLossPercent = 1; }, kWarning},
          {"loss at bad", kLoss, [](auto& v) { v.Speed.PacketLossPercent = 2; }, kBad},
          {"TTFB 1500.999 ms counts as 1500", kTTFB,
           [](auto& v) { v.Trace.ServerProcessing = nanoseconds(1'500'999'999); }, kBad},
          {"TTFB 1499.999 ms counts as 1499", kTTFB,
           [](auto& v) { v.Trace.ServerProcessing = nanoseconds(1'499'999'999); }, kWarning},
          {"DNS at warn", kDNS, [](auto& v) { v.Trace.DNSLookup = milliseconds(300); }, kWarning},
          {"DNS 299.9 ms", kDNS, [](auto& v) { v.Trace.DNSLookup = nanoseconds(299'900'000); }, kGood},
          {"TCP at bad", kTCP, [](auto& v) { v.Trace.TCPConnection = milliseconds(600); }, kBad},
          {"TLS at warn", kTLS, [](auto& v) { v.Trace.TLSHandshake = milliseconds(500); }, kWarning},
          {"TLS at bad", kTLS, [](auto& v) { v.Trace.TLSHandshake = milliseconds(1000); }, kBad},
      },
      /*estadual=*/false, /*vpn=*/false);
}

// Tighter lines than the internet's, many of them close together, which is why both sides of a
// line are tested. For example, 20 ms is the warning line for latency but the bad line for jitter,
// so 19.9 ms is a good latency and a warning jitter. Download warns below 40 and is bad below 20,
// while upload uses 20 and 10.
TEST(AnalyzeVelocimetro, StateNetworkWithoutVPNUsesProfileTwo) {
  expectOnlyMetricChanges(
      {
          {"latency exactly 20", kLatency, [](auto& v) { v.Speed.PingMs = 20; }, kWarning},
          {"latency at bad", kLatency, [](auto& v) { v.Speed.PingMs = 50; }, kBad},
          {"jitter at warn", kJitter, [](auto& v) { v.Speed.JitterMs = 10; }, kWarning},
          {"download below 40", kDownload, [](auto& v) { v.Speed.DownloadMbps = 39; }, kWarning},
          {"download below 20", kDownload, [](auto& v) { v.Speed.DownloadMbps = 19; }, kBad},
          {"upload below 10", kUpload, [](auto& v) { v.Speed.UploadMbps = 9; }, kBad},
          {"loss 0.1", kLoss, [](auto& v) { v.Speed.PacketLossPercent = 0.1; }, kWarning},
          {"loss 1", kLoss, [](auto& v) { v.Speed.PacketLossPercent = 1; }, kBad},
          {"TTFB at warn", kTTFB, [](auto& v) { v.Trace.ServerProcessing = milliseconds(600); }, kWarning},
          {"DNS at warn", kDNS, [](auto& v) { v.Trace.DNSLookup = milliseconds(100); }, kWarning},
          {"TCP at warn", kTCP, [](auto& v) { v.Trace.TCPConnection = milliseconds(50); }, kWarning},
          {"TLS at bad", kTLS, [](auto& v) { v.Trace.TLSHandshake = milliseconds(500); }, kBad},
          // Just inside the good side of each line: a metric reading a neighbour's threshold shows here.
          {"latency below warn", kLatency, [](auto& v) { v.Speed.PingMs = 19.9; }, kGood},
          {"jitter below warn", kJitter, [](auto& v) { v.Speed.JitterMs = 9.9; }, kGood},
          {"download at warn", kDownload, [](auto& v) { v.Speed.DownloadMbps = 40; }, kGood},
          {"upload at warn", kUpload, [](auto& v) { v.Speed.UploadMbps = 20; }, kGood},
          {"loss below warn", kLoss, [](auto& v) { v.Speed.PacketLossPercent = 0.09; }, kGood},
          {"TTFB below warn", kTTFB, [](auto& v) { v.Trace.ServerProcessing = milliseconds(599); }, kGood},
          {"DNS below warn", kDNS, [](auto& v) { v.Trace.DNSLookup = milliseconds(99); }, kGood},
          {"TCP below warn", kTCP, [](auto& v) { v.Trace.TCPConnection = milliseconds(49); }, kGood},
          {"TLS below warn", kTLS, [](auto& v) { v.Trace.TLSHandshake = milliseconds(199); }, kGood},
          {"TTFB below bad", kTTFB, [](auto& v) { v.Trace.ServerProcessing = milliseconds(999); }, kWarning},
          {"DNS below bad", kDNS, [](auto& v) { v.Trace.DNSLookup = milliseconds(299); }, kWarning},
          {"TCP below bad", kTCP, [](auto& v) { v.Trace.TCPConnection = milliseconds(99); }, kWarning},
          {"TLS below bad", kTLS, [](auto& v) { v.Trace.TLSHandshake = milliseconds(499); }, kWarning},
          {"latency below bad", kLatency, [](auto& v) { v.Speed.PingMs = 49.9; }, kWarning},
          {"jitter below bad", kJitter, [](auto& v) { v.Speed.JitterMs = 19.9; }, kWarning},
          {"jitter at bad", kJitter, [](auto& v) { v.Speed.JitterMs = 20; }, kBad},
          {"TTFB at bad", kTTFB, [](auto& v) { v.Trace.ServerProcessing = milliseconds(1000); }, kBad},
          {"DNS at bad", kDNS, [](auto& v) { v.Trace.DNSLookup = milliseconds(300); }, kBad},
          {"TCP at bad", kTCP, [](auto& v) { v.Trace.TCPConnection = milliseconds(100); }, kBad},
          {"upload at bad", kUpload, [](auto& v) { v.Speed.UploadMbps = 10; }, kWarning},
      },
      /*estadual=*/true, /*vpn=*/false);
}

// Differs from the previous test only in the VPN flag, which must select another profile for the
// same network. A ping of 20 ms, a warning without a VPN, is good here, and 250 ms only warns. At
// 4 Mbps download is bad but upload just a warning, so the two directions have separate lines.
TEST(AnalyzeVelocimetro, StateNetworkOverVPNUsesProfileOne) {
  expectOnlyMetricChanges(
      {
          {"latency exactly 20 is fine over a VPN", kLatency, [](auto& v) { v.Speed.PingMs = 20; }, kGood},
          {"latency at warn", kLatency, [](auto& v) { v.Speed.PingMs = 250; }, kWarning},
          {"jitter at bad", kJitter, [](auto& v) { v.Speed.JitterMs = 80; }, kBad},
          {"download below 5", kDownload, [](auto& v) { v.Speed.DownloadMbps = 4; }, kBad},
          {"upload below 5", kUpload, [](auto& v) { v.Speed.UploadMbps = 4; }, kWarning},
          {"TTFB at bad", kTTFB, [](auto& v) { v.Trace.ServerProcessing = milliseconds(2000); }, kBad},
          {"TLS at warn", kTLS, [](auto& v) { v.Trace.TLSHandshake = milliseconds(800); }, kWarning},
      },
      /*estadual=*/true, /*vpn=*/true);
}

// The expectation when loss is the one metric that is not good.
Labels lossOnly(std::string_view loss) {
  Labels labels = allOf(kGood);
  labels[kLoss] = StatusIndicator(loss);
  return labels;
}

// With no answer there is no round trip to judge, so latency and jitter become info, loss is bad,
// and the other six labels stay good.
Labels noLatencyAnswered() {
  Labels labels = lossOnly(kBad);
  labels[kLatency] = labels[kJitter] = StatusIndicator(kInfo);
  return labels;
}

// The two networks treat failure differently. An internet error is ignored as long as the duration
// is positive, while a state network error replaces the grades even when complete figures are
// there. Without an error, a zero or negative duration on the internet side, or a zero one on the
// state side, leaves the labels of that network unset and the other network unaffected.
TEST(AnalyzeVelocimetro, WhatIsGradedWhenATestFailedOrDidNotRun) {
  const AnalysisSettings settings = testSettings();
  struct Case {
    std::string name;
    std::function<void(report::VelocimetroResult& internet, report::VelocimetroResult& estadual)> set;
    Labels internet;
    Labels estadual;
  };
  // In Labels order, the six speed labels from latency to TTFB become info, while the DNS, TCP and
  // TLS phases are left unset.
  const Labels estadualFailed = {StatusIndicator(kInfo),
                                 StatusIndicator(kInfo),
                                 StatusIndicator(kInfo),
                                 StatusIndicator(kInfo),
                                 StatusIndicator(kInfo),
                                 StatusIndicator(kInfo),
                                 "",
                                 "",
                                 ""};
  const std::vector<Case> cases = {
      {"both measured", [](auto&, auto&) {}, allOf(kGood), allOf(kGood)},
      {"internet error with a duration is still graded",
       [](auto& internet, auto&) { internet.Error = "falha no upload"; }, allOf(kGood), allOf(kGood)},
      {"internet without a duration is not graded",
       [](auto& internet, auto&) { internet.Speed.TotalDuration = nanoseconds(0); }, allOf(""), allOf(kGood)},
      {"internet with a negative duration is not graded",
       [](auto& internet, auto&) { internet.Speed.TotalDuration = nanoseconds(-1); }, allOf(""), allOf(kGood)},
      {"state network error wins over its measurement",
       [](auto&, auto& estadual) { estadual.Error = "Etapa ignorada pelo usuário"; }, allOf(kGood), estadualFailed},
      {"state network without a duration is not graded",
       [](auto&, auto& estadual) { estadual.Speed.TotalDuration = nanoseconds(0); }, allOf(kGood), allOf("")},
      {"no latency probe answered: latency and jitter are not graded good at 0 ms",
       [](auto& internet, auto& estadual) {
         // Zero latency and jitter lie below every warning line and would pass as excellent. A
         // loss of 100 percent marks them as never measured. At 99 percent some probe did answer,
         // so the next row keeps its 5 ms ping graded good and only loss is bad.
         for (auto* v : {&internet, &estadual}) {
           v->Speed.PingMs = v->Speed.JitterMs = 0;
           v->Speed.PacketLossPercent = 100;
         }
       },
       noLatencyAnswered(), noLatencyAnswered()},
      {"one probe answered out of many: graded as measured",
       [](auto& internet, auto&) { internet.Speed.PacketLossPercent = 99; }, lossOnly(kBad), allOf(kGood)},
  };
  for (const auto& c : cases) {
    // Both sides start good, so a row describes only what went wrong, and a label that changes on
    // the untouched side fails the test.
    report::VelocimetroResult internet = goodSpeedTest(), estadual = goodSpeedTest();
    c.set(internet, estadual);
    report::AnalysisResults r;
    // The VPN flag is off throughout, so the state network is graded by the same profile as in the
    // test without a VPN.
    analyzeVelocimetro(internet, estadual, false, settings.Thresholds, r);
    EXPECT_EQ(publicLabels(r), c.internet) << c.name;
    EXPECT_EQ(estadualLabels(r), c.estadual) << c.name;
  }
}

// No settings are passed in, so the lines belong to the grader itself. Ping warns from 100 ms and
// is bad from 200, jitter from 10 and 30; download warns below 50 Mbps and is bad below 20, upload
// below 20 and 10. An error turns all four labels into info, whatever the figures say.
TEST(AnalyzeSpeedtest, FixedThresholdsOrInfoOnError) {
  struct Case {
    std::string name;
    report::PublicSpeedtestResult result;
    std::array<std::string_view, 4> expected;  // ping, jitter, download, upload
  };
  // Builds a result from its four figures. The error text is empty unless given, which stands for
  // a test that completed.
  const auto result = [](double ping, double jitter, double download, double upload, std::string error = "") {
    report::PublicSpeedtestResult r;
    r.PingMs = ping;
    r.JitterMs = jitter;
    r.DownloadMbps = download;
    r.UploadMbps = upload;
    r.Error = std::move(error);
    return r;
  };
  const std::vector<Case> cases = {
      {"all good", result(99, 9, 50, 20), {kGood, kGood, kGood, kGood}},
      {"at the warning lines", result(100, 10, 49.9, 19.9), {kWarning, kWarning, kWarning, kWarning}},
      {"at the bad lines", result(200, 30, 19.9, 9.9), {kBad, kBad, kBad, kBad}},
      {"downward bad lines are not bad themselves", result(0, 0, 20, 10), {kGood, kGood, kWarning, kWarning}},
      {"error", result(500, 500, 0, 0, "Etapa ignorada pelo usuário"), {kInfo, kInfo, kInfo, kInfo}},
  };
  for (const auto& c : cases) {
    // A fresh results object per row, so a label that was not written cannot pass on the value of
    // the row before.
    report::AnalysisResults r;
    analyzeSpeedtest(c.result, r);
    EXPECT_EQ(r.PublicSpeedtestPingStatus, c.expected[0]) << c.name;
    EXPECT_EQ(r.PublicSpeedtestJitterStatus, c.expected[1]) << c.name;
    EXPECT_EQ(r.PublicSpeedtestDownloadStatus, c.expected[2]) << c.name;
    EXPECT_EQ(r.PublicSpeedtestUploadStatus, c.expected[3]) << c.name;
  }
}

// The increase of the worse transfer's median round trip over the idle one: under 30 ms good,
// under 200 ms a warning, then bad; information when either side was not measured.
TEST(GradeUnderLoad, TheWorseTransfersIncreaseOverTheIdleLatency) {
  struct Case {
    std::string name;
    double idle;
    double idleLoss;
    double download;
    double upload;
    std::string_view expected;
  };
  // The larger loaded latency counts, minus the idle one. With 20 ms idle, 49.9 gives 29.9 and is
  // good, an upload of 50 gives 30 and warns, 219.9 gives 199.9 and still warns, and 220 gives 200
  // and is bad. A single zero transfer is outvoted by the other, but two zeros mean nothing was
  // measured. A zero idle latency is ambiguous, so loss decides: at 100 percent it is missing, at
  // 0 percent it is a real reading and 20 ms is good.
  const std::vector<Case> cases = {
      {"small increase", 20, 0, 49.9, 20, kGood},
      {"at the warning line, upload worse", 20, 0, 21, 50, kWarning},
      {"just under the bad line", 20, 0, 219.9, 0, kWarning},
      {"a queue of 200 ms", 20, 0, 0, 220, kBad},
      {"no loaded probe answered", 20, 0, 0, 0, kInfo},
      {"no idle probe answered", 0, 100, 500, 500, kInfo},
      {"idle under a millisecond, as on a LAN", 0, 0, 20, 0, kGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    report::FullReport full;
    // Both networks get identical figures, so one expected label serves both and neither may be
    // skipped.
    for (report::SpeedResult* speed : {&full.PublicVelocimetroResult.Speed, &full.EstadualVelocimetroResult.Speed}) {
      speed->PingMs = c.idle;
      speed->PacketLossPercent = c.idleLoss;
      // The record is optional and must be created before its fields are written through the
      // arrow.
      speed->UnderLoad.emplace();
      speed->UnderLoad->DownloadLatencyMs = c.download;
      speed->UnderLoad->UploadLatencyMs = c.upload;
    }
    // A public test whose latency failed ended before its transfers, with no record under load.
    if (c.idleLoss < 100) {
      full.PublicSpeedtestResult.PingMs = c.idle;
      // Copied before grading, so the record carries the loaded latencies but no computed label
      // yet. With the same idle ping, the public test must reach the same result by its own path.
      full.PublicSpeedtestResult.UnderLoad = full.EstadualVelocimetroResult.Speed.UnderLoad;
    }
    gradeUnderLoad(full);
    // The record is absent in the row where no idle probe answered, and reading it there would
    // dereference an empty optional. The other two records were created above for every row.
    if (full.PublicSpeedtestResult.UnderLoad) {
      EXPECT_EQ(full.PublicSpeedtestResult.UnderLoad->Status, c.expected);
    }
    EXPECT_EQ(full.PublicVelocimetroResult.Speed.UnderLoad->Status, c.expected);
    EXPECT_EQ(full.EstadualVelocimetroResult.Speed.UnderLoad->Status, c.expected);
  }
  // Grading a report without any record under load must leave the records absent instead of
  // creating them with a made-up label.
  report::FullReport unmeasured;
  gradeUnderLoad(unmeasured);
  EXPECT_FALSE(unmeasured.EstadualVelocimetroResult.Speed.UnderLoad) << "nothing is made up";
  EXPECT_FALSE(unmeasured.PublicSpeedtestResult.UnderLoad);
}

}  // namespace
}  // namespace quorvane::analysis
