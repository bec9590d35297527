/*
 * Checks Analyze as a whole on three inputs: a stored report of a user on a VPN, the same report
 * with the traces of the VPN taken out, and a report in which nothing was measured. The first two
 * show how the detected VPN changes the grading of equal figures. The third shows what each label
 * becomes without data, first in the structures and then in the encoded JSON. Each test decodes or
 * builds its own input, so they can run in any order.
 */
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "analysis/analysis.hpp"
#include "analysis/internal.hpp"
#include "analysis/labels.hpp"
#include "config/config.hpp"
#include "platform/json/json.hpp"
#include "report/decode.hpp"
#include "report/json_fields.hpp"
#include "support/files.hpp"
#include "test_settings.hpp"

namespace quorvane::analysis {
namespace {

namespace json = platform::json;
using std::chrono::milliseconds;

// A decoding error is recorded but does not end the test, so when later expectations fail as well,
// this failure is the one to read first.
report::AnalyzedReport readFixture(const std::string& name) {
  const std::string text = testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/analysis/" + name);
  auto [document, err] = report::DecodeAnalyzedReport(text);
  EXPECT_FALSE(err) << err.Message();
  return document;
}

// Besides giving the document for the JSON test, this lets whole nested records be compared
// through their text; a field that the encoder leaves out is not compared.
std::string encoded(const auto& value) {
  const common::Result<std::string> result = json::Encode(value, json::Form::Indented);
  EXPECT_FALSE(result.Err) << result.Err.Message();
  return result.Value;
}

constexpr const char* kSkipped = "Etapa ignorada pelo usuário";

// A user at home on a VPN: the verdict must also choose the VPN thresholds for the
// state-network speed test, which the plain profile would have graded as warnings.
TEST(Analyze, UserOnAVPN) {
  const report::AnalyzedReport input = readFixture("report_over_vpn.json");
  // The fixture has to hold a status page, since the optional is read here without a check.
  const std::vector<report::Snapshot> snapshots = *input.StatusPage;
  // Only the collected report and the snapshots go in, so an analysis already stored in the
  // fixture has no part in the result.
  const report::AnalyzedReport out = Analyze(testSettings(), snapshots, input.Report);
  const report::AnalysisResults& a = out.Analysis;

  EXPECT_TRUE(a.VPNAnalysis.IsDetected);
  EXPECT_EQ(a.VPNAnalysis.Likelihood, 100);
  EXPECT_EQ(a.VPNAnalysis.Status, kWarning);
  // The whole list is compared, so the order and the exact wording of the factors are fixed by
  // this test too.
  EXPECT_EQ(a.VPNAnalysis.Factors, (std::vector<std::string>{
                                       "Interface suspeita encontrada: tun0",
                                       "Latência alta para rede interna (10.1.19.157: 210ms) sugere encapsulamento",
                                       "Interface com IP de VPN da KAVRELO: tun0 (10.254.253.9)",
                                       "Conexão na Rede Estadual originada de IP Pool VPN KAVRELO: 10.254.253.9",
                                   }));

  // Pointers to the members let one loop check many labels. A failure prints only the value and
  // not the member's name, so finding the label concerned takes a look at the results themselves.
  for (const auto* label : {&a.EstadualLatencyStatus,
                            &a.EstadualJitterStatus,
                            &a.EstadualPacketLossStatus,
                            &a.EstadualTTFBStatus,
                            &a.EstadualDownloadStatus,
                            &a.EstadualUploadStatus,
                            &a.EstadualDNSLookupStatus,
                            &a.EstadualTCPConnectionStatus,
                            &a.EstadualTLSHandshakeStatus,
                            &a.PublicLatencyStatus,
                            &a.PublicJitterStatus,
                            &a.PublicPacketLossStatus,
                            &a.PublicTTFBStatus,
                            &a.PublicDownloadStatus,
                            &a.PublicUploadStatus,
                            &a.PublicDNSLookupStatus,
                            &a.PublicTCPConnectionStatus,
                            &a.PublicTLSHandshakeStatus,
                            &a.PublicSpeedtestPingStatus,
                            &a.PublicSpeedtestJitterStatus,
                            &a.PublicSpeedtestDownloadStatus,
                            &a.PublicSpeedtestUploadStatus,
                            &a.CPUStatus,
                            &a.MemoryStatus,
                            &a.DiskReadLatencyStatus,
                            &a.DiskWriteLatencyStatus,
                            &a.DiskUsageStatus,
                            &a.GatewayPingStatus,
                            &a.InternetPingStatus,
                            &a.RedeEstadualDNSStatus,
                            &a.SystemDNSStatus}) {
    EXPECT_EQ(*label, kGood);
  }
  EXPECT_EQ(a.EstadualConnectivityStatus, kReachable);
  EXPECT_EQ(a.RedeEstadualPingStatus, kWarning);  // 10.1.19.157 at 210 ms
  EXPECT_EQ(a.InternetDNSStatus, kWarning);       // 250 ms
  // An empty string rather than kGood: this label has a text only when a divergence was found.
  EXPECT_EQ(a.EstadualDivergencyStatus, "");
  EXPECT_EQ(a.HighCPUProcesses, std::vector<std::string>{"firefox"});
  EXPECT_EQ(a.HighMemoryProcesses, std::vector<std::string>{});

  // These checks use ASSERT because the lines after them read the elements; going on with a
  // missing or shorter list would read past it.
  ASSERT_TRUE(a.AppHealthAnalysis.has_value());
  ASSERT_EQ(a.AppHealthAnalysis->size(), 2u);
  EXPECT_EQ((*a.AppHealthAnalysis)[0].OverallStatus, "DOWN");
  EXPECT_EQ((*a.AppHealthAnalysis)[1].OverallStatus, "200 OK");

  ASSERT_TRUE(a.DeepHealthAnalysis.has_value());
  ASSERT_EQ(a.DeepHealthAnalysis->size(), 1u);
  EXPECT_EQ(a.DeepHealthAnalysis->front().FailureSummary, "1x context deadline exceeded");
  EXPECT_EQ(a.DeepHealthAnalysis->front().AvgTimeMs, 110);
  EXPECT_EQ(a.DeepHealthStatus, kWarning);

  EXPECT_EQ(a.OverallStatus, kWarning);
  EXPECT_EQ(a.InfraStatus, kWarning);

  // The collected part and the snapshots travel unchanged.
  EXPECT_EQ(encoded(out.Report), encoded(input.Report));
  // Compared with the local copy handed to Analyze, after making sure that the optional holds a
  // value to read.
  ASSERT_TRUE(out.StatusPage.has_value());
  EXPECT_EQ(encoded(*out.StatusPage), encoded(snapshots));
}

// Takes away the interface, the route and the detected address of the VPN but leaves the measured
// figures alone, so a label that differs from the test above differs because of the profile and
// not because of the measurement.
TEST(Analyze, WithoutTheVPNTheSameStateMeasurementWarns) {
  report::AnalyzedReport input = readFixture("report_over_vpn.json");
  auto& net = input.Report.NetHealth;
  // Both removals count on the VPN's entry being the last of its list in the fixture; an entry
  // added after it would be removed in its place.
  net.InterfaceInfo->pop_back();  // no tun0
  net.RoutingTable->pop_back();
  // The detected address has to change as well, because an address from the VPN pool is a factor
  // of its own in the test above.
  input.Report.EstadualVelocimetroResult.Speed.Metadata.DetectedIP = "10.1.5.20";
  const report::AnalysisResults a = Analyze(testSettings(), {}, input.Report).Analysis;

  EXPECT_FALSE(a.VPNAnalysis.IsDetected);
  EXPECT_EQ(a.VPNAnalysis.Likelihood, 0);  // the slow internal target alone is discarded
  for (const auto* label : {&a.EstadualLatencyStatus, &a.EstadualJitterStatus, &a.EstadualTTFBStatus,
                            &a.EstadualDownloadStatus, &a.EstadualUploadStatus, &a.EstadualDNSLookupStatus,
                            &a.EstadualTCPConnectionStatus, &a.EstadualTLSHandshakeStatus}) {
    EXPECT_EQ(*label, kWarning);
  }
  // Checked apart from the loop because the measured loss is good under the plain thresholds too.
  EXPECT_EQ(a.EstadualPacketLossStatus, kGood);
  EXPECT_EQ(a.InfraStatus, kInfo);  // no snapshots
}

// Only step 0 selected: every collector record is empty and the skipped speed tests
// carry the skip text as their error.
report::FullReport nothingMeasured() {
  report::FullReport full;
  full.ID = "00000000000000000000000000000000";
  full.PublicVelocimetroResult.Error = kSkipped;
  full.EstadualVelocimetroResult.Error = kSkipped;
  full.PublicSpeedtestResult.Error = kSkipped;
  return full;
}

// Missing data does not have one common label: depending on the field it reads as good, info,
// unreachable or an empty string. Each loop below holds one of these groups, and a new label
// belongs in the group that matches its behaviour.
TEST(Analyze, NothingMeasured) {
  const report::AnalysisResults a = Analyze(testSettings(), {}, nothingMeasured()).Analysis;
  // OverallStatus is in this group, so a good overall label does not prove that anything was
  // measured.
  for (const auto* label : {&a.CPUStatus, &a.MemoryStatus, &a.DiskUsageStatus, &a.DiskReadLatencyStatus,
                            &a.DiskWriteLatencyStatus, &a.InternetPingStatus, &a.OverallStatus}) {
    EXPECT_EQ(*label, kGood);
  }
  for (const auto* label : {&a.GatewayPingStatus, &a.InternetDNSStatus, &a.SystemDNSStatus, &a.DeepHealthStatus,
                            &a.InfraStatus, &a.EstadualLatencyStatus, &a.EstadualDownloadStatus,
                            &a.PublicSpeedtestPingStatus, &a.PublicSpeedtestUploadStatus}) {
    EXPECT_EQ(*label, kInfo);
  }
  // No record of a ping or a lookup counts as a target that could not be reached, not as one that
  // was left out.
  for (const auto* label : {&a.RedeEstadualPingStatus, &a.RedeEstadualDNSStatus, &a.EstadualConnectivityStatus}) {
    EXPECT_EQ(*label, kUnreachable);
  }
  // The state and the public measurement carry the same skip error but differ here: the state
  // latency reads as info above, while the public one stays empty.
  for (const auto* label : {&a.PublicLatencyStatus, &a.PublicTLSHandshakeStatus, &a.EstadualDNSLookupStatus,
                            &a.EstadualTCPConnectionStatus, &a.EstadualTLSHandshakeStatus}) {
    EXPECT_EQ(*label, "");
  }
  EXPECT_EQ(a.HighCPUProcesses, std::vector<std::string>{});
  EXPECT_FALSE(a.AppHealthAnalysis.has_value());
}

// Fixes the JSON form of emptiness, which readers of the document can tell apart: a key left out,
// a null and an empty array.
TEST(Analyze, DocumentForm) {
  const std::string text = encoded(Analyze(testSettings(), {}, nothingMeasured()));
  const auto document = nlohmann::json::parse(text);
  const auto& analysis = document.at("analysis");
  EXPECT_FALSE(analysis.contains("estadual_divergency_status"));
  EXPECT_EQ(analysis.at("deep_health_analysis"), nlohmann::json::array());
  EXPECT_EQ(analysis.at("deep_health_status"), std::string(kInfo));
  // Null here, whereas the deep health list above is an empty array though neither had any input.
  EXPECT_TRUE(analysis.at("app_health_analysis").is_null());
  EXPECT_EQ(analysis.at("high_cpu_processes"), nlohmann::json::array());
  EXPECT_EQ(analysis.at("high_memory_processes"), nlohmann::json::array());
  EXPECT_TRUE(analysis.at("vpn_analysis").at("factors").is_null());
  // Labels are written as they are, not as \u escapes.
  EXPECT_NE(text.find("\"rede_estadual_ping_status\": \"⚪\uFE0F Inacessível\""), std::string::npos);
  EXPECT_EQ(text.find("\\u"), std::string::npos);

  // The flag alone is enough to bring the key back; the rest of the report stays unmeasured.
  report::FullReport diverging = nothingMeasured();
  diverging.NetHealth.EstadualDivergency = true;
  const auto divergingDocument = nlohmann::json::parse(encoded(Analyze(testSettings(), {}, diverging)));
  EXPECT_EQ(divergingDocument.at("analysis").at("estadual_divergency_status"), std::string(kDivergence));
}

}  // namespace
}  // namespace quorvane::analysis
