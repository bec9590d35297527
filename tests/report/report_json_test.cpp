/*
 * Pins, character for character, the JSON that json::Encode gives for reports. One builder fills
 * an AnalyzedReport by hand; its indented form must equal a fixture file, and its compact form
 * must equal that same fixture once withoutLayout has stripped the layout, so both forms are held
 * to one text. Two further tests cover values left at their defaults, where null, an empty list
 * and a missing key are different results. A changed key, order or number format therefore shows
 * up as a plain text difference.
 */
#include <fstream>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/json/json.hpp"
#include "report/json_fields.hpp"
#include "report/report.hpp"
#include "support/files.hpp"

namespace quorvane::report {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using ::testing::HasSubstr;
using ::testing::Not;

// A run with some steps done and others skipped; the fixture holds its file form.
AnalyzedReport partlyFilledReport() {
  // The tests compare whole texts, so a value changed here has to change in the fixture as well.
  AnalyzedReport a;
  FullReport& r = a.Report;
  r.ID = "0123456789abcdef0123456789abcdef";
  r.Source = {"cli", "quorvane-cli", "/opt/quorvane/quorvane-cli", "1.0.0"};
  // The offset is in seconds: -3 * 3600 is -10800, so an instant of 22:13:20 UTC reads 19:13:20
  // there. The nanoseconds use all nine digits, so a loss of precision would show.
  r.Timestamp = common::Time::FromUnix(1700000000, 123456789, -3 * 3600, "-03");
  r.StepTimings = {
      {"preflight", 12},           {"sysmetrics", 5003},        {"nethealth", 61234},    {"apphealth", 1500},
      {"velocimetro_internet", 0}, {"velocimetro_estadual", 0}, {"public_speedtest", 0}, {"deephealth", 0}};
  // Matches the timings above: 12 + 5003 + 61234 + 1500 = 67749, the other four steps being 0.
  // Nothing here computes it, so both must be edited together.
  r.TotalDurationMs = 67749;
  r.ExecutionLog.Steps = {{"preflight", true, true, ""},
                          {"velocimetro_internet", false, true, ""},
                          {"nethealth", true, false, "falha no ping"}};
  r.ExecutionScore = "2/3";
  r.Preflight.CanPing = true;
  r.Preflight.CanTraceroute = true;

  r.SysMetrics.OS = "linux";
  r.SysMetrics.Arch = "amd64";
  r.SysMetrics.CPULogicalCores = 8;
  r.SysMetrics.CPUUsagePercent = 12.5;
  r.SysMetrics.TotalMemoryGB = 15.5;
  // Widened to double, 0.1f is about 0.10000000149, so the fixture also settles with which
  // precision this number is printed.
  r.SysMetrics.TopCPUProcs = std::vector<ProcessInfo>{{1234, "firefox", 25, 0.1f}};
  // Set but empty, unlike TopMemProcs, which is left unset here; the default report below shows
  // that an unset list becomes null.
  r.SysMetrics.DisksUsage = std::vector<DiskUsageStats>{};

  NetworkHealth& n = r.NetHealth;
  n.InterfaceInfo =
      std::vector<InterfaceInfo>{{"eth0", "aa:bb:cc:dd:ee:ff", std::vector<std::string>{"192.168.0.10/24"}, true}};
  n.SystemDNS.Servers = std::vector<std::string>{"127.0.0.53"};
  n.GatewayPing = {"192.168.0.1",      10, 10, 0, nanoseconds(1500000), nanoseconds(900000), nanoseconds(2100000),
                   nanoseconds(300000)};
  n.TargetPings = std::vector<PingResult>{};
  n.DNSQueries = std::vector<DNSQueryResult>{
      {"gov.example", "8.8.8.8", nanoseconds(2345678), std::vector<std::string>{"10.0.0.1"}, ""}};
  // The second hop stands for one without an answer: no address, zero time and a false flag.
  n.Traceroutes =
      TraceMap{{"8.8.8.8", {{1, "192.168.0.1", nanoseconds(800000), true}, {2, "", nanoseconds(0), false}}}};
  n.TracerouteMode = "sequential";
  n.TracerouteCmd = "traceroute -n";
  n.PingCmd = "ping -c";
  n.RoutingTable =
      std::vector<RouteEntry>{{"default", "192.168.0.1", "eth0", 0}, {"10.0.0.0/8", "192.168.0.1", "eth0", 100}};
  n.EstadualReachable = true;  // memory only

  r.PublicVelocimetroResult.Error = "Etapa ignorada pelo usuário";
  VelocimetroResult& e = r.EstadualVelocimetroResult;
  e.Trace.TotalDuration = milliseconds(250);
  e.Speed = {12.5, 1.25, 0, 93.4, 45, std::chrono::seconds(70), {}, "", "", "", std::nullopt};
  e.Speed.Metadata.DetectedIP = "200.1.2.3";
  r.PublicSpeedtestResult.ClientMetadata.IP = "200.1.2.3";
  // Angle brackets and the ampersand are characters that some JSON encoders escape; the exact
  // comparison with the fixture fixes how they are written.
  r.PublicSpeedtestResult.ServerName = "Servidor <Teste> & Cia";

  AnalysisResults& s = a.Analysis;
  s.OverallStatus = "✅ Bom";
  s.CPUStatus = "✅ Bom";
  s.MemoryStatus = "⚠️ Atenção";
  s.EstadualConnectivityStatus = "✅ Acessível";
  s.VPNAnalysis.Status = "✅ Bom";
  s.DeepHealthStatus = "ℹ️ Info";
  s.InfraStatus = "❌ Ruim";
  AnalyzedEndpointResult endpoint;
  endpoint.URL = "https://a.example/?x=1&y=2";
  endpoint.OverallStatus = "200 OK";
  endpoint.TotalTime = milliseconds(350);
  endpoint.DNSLookupStatus = "✅ Bom";
  endpoint.TCPConnectionStatus = "✅ Bom";
  endpoint.TTFBStatus = "⚠️ Atenção";
  endpoint.RawDNSLookup = milliseconds(12);
  s.AppHealthAnalysis = std::vector<AnalyzedEndpointResult>{endpoint};
  s.DeepHealthAnalysis = std::vector<AnalyzedDeepHealthResult>{};
  s.HighCPUProcesses = std::vector<std::string>{"firefox"};

  const common::Time captured = common::Time::FromUnix(1700000000, 0, 0, "UTC");
  // The first snapshot carries a nested issue and no error text, the second an error text and no
  // issues.
  a.StatusPage =
      std::vector<Snapshot>{{"start", captured, "degraded", "", {{"Rede", "Normal", "", {{"Link", "high", "", {}}}}}},
                            {"end", captured, "unreachable", "falha de conexão: timeout", {}}};
  return a;
}

TEST(ReportJSON, FileFormOfAPartlyFilledReportMatchesFixture) {
  common::Result<std::string> r = json::Encode(partlyFilledReport(), json::Form::Indented);
  ASSERT_FALSE(r.Err) << r.Err.Message();
  EXPECT_EQ(r.Value, testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json"));
}

// Drops the indentation and the blank after each key. Good enough for the fixture,
// whose texts never hold a quote followed by ": ".
std::string withoutLayout(const std::string& indented) {
  std::string compact;
  std::istringstream in(indented);
  for (std::string line; std::getline(in, line);) {
    // Needs a character other than a blank on the line: for a blank line find_first_not_of gives
    // npos, and substr throws on that.
    std::string trimmed = line.substr(line.find_first_not_of(' '));
    const std::size_t colon = trimmed.find("\": ");
    // The match starts at the closing quote of the key, so the blank sits two places on. In "id":
    // "x" the quote is at 3 and the blank at 5, which leaves "id":"x".
    if (colon != std::string::npos) trimmed.erase(colon + 2, 1);
    compact += trimmed;
  }
  return compact;
}

TEST(ReportJSON, UploadFormIsTheSameDocumentWithoutBlanks) {
  common::Result<std::string> r = json::Encode(partlyFilledReport(), json::Form::Compact);
  ASSERT_FALSE(r.Err);
  EXPECT_EQ(r.Value, withoutLayout(testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json")));
  EXPECT_THAT(r.Value, Not(HasSubstr("\n")));
}

TEST(ReportJSON, DefaultReportHasTheDocumentShapes) {
  common::Result<std::string> r = json::Encode(AnalyzedReport{}, json::Form::Compact);
  ASSERT_FALSE(r.Err);
  const std::string& text = r.Value;
  EXPECT_THAT(text, ::testing::StartsWith(R"({"report":{"id":"","source":{"type":"")"));
  // The list of steps is written as [] even when nothing was recorded, whereas the lists checked
  // further down become null. Readers of the document can tell the two apart, so neither may turn
  // into the other.
  EXPECT_THAT(text, HasSubstr(R"("timestamp":"0001-01-01T00:00:00Z","step_timings_ms":{},)"
                              R"("total_duration_ms":0,"execution_log":{"steps":[]},)"));
  EXPECT_THAT(text, HasSubstr(R"("application_health":null,)"));
  EXPECT_THAT(text, HasSubstr(R"("deep_health_results":null},"analysis":{"overall_status":"",)"));
  EXPECT_THAT(text, HasSubstr(R"("TopCPUProcs":null,"TopMemProcs":null,"DisksIO":null,"DisksUsage":null,)"));
  EXPECT_THAT(text, HasSubstr(R"("InterfaceInfo":null,"SystemDNS":{"Servers":null},)"));
  EXPECT_THAT(text, HasSubstr(R"("Traceroutes":null,)"));
  EXPECT_THAT(text, HasSubstr(R"("PingCmd":"","RoutingTable":null,"EstadualDivergency":false})"));
  EXPECT_THAT(text, HasSubstr(R"("vpn_analysis":{"is_detected":false,"likelihood":0,)"
                              R"("factors":null,"status":""})"));
  EXPECT_THAT(text, ::testing::EndsWith(R"("infra_status":""},"status_page":null})"));
  // Keys that must be missing altogether, not present with an empty value. The escaped quotes
  // around the last two make the search match the whole name and not a part of a longer one.
  for (const char* absent :
       {"public_id", "estadual_divergency_status", "EstadualReachable", "\"error\"", "\"metric\""}) {
    EXPECT_THAT(text, Not(HasSubstr(absent))) << absent;
  }
}

TEST(ReportJSON, SnapshotWithoutIssuesKeepsAnEmptyList) {
  Snapshot s;
  s.StepID = "start";
  s.GlobalState = "not_configured";
  // The error text that the filled report gives its second snapshot is empty here, and its key is
  // left out, while the empty issue list stays.
  EXPECT_EQ(json::Encode(s, json::Form::Compact).Value, R"({"step_id":"start","timestamp":"0001-01-01T00:00:00Z",)"
                                                        R"("global_state":"not_configured","issues":[]})");
}

}  // namespace
}  // namespace quorvane::report
