/*
 * Checks that DecodeAnalyzedReport restores what json::Encode writes, and which texts it refuses.
 * The main method is a round trip: a text is decoded, encoded again with indentation and compared
 * with the original, so a value lost in reading shows up as a difference. The texts come from a
 * stored fixture and from everyKindOfValue(), which fills a report with extreme and awkward
 * values. Other tests edit such a text by search and replace before decoding it, so they depend on
 * its exact spelling and spacing.
 */
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/json/json.hpp"
#include "report/decode.hpp"
#include "report/json_fields.hpp"
#include "report/report.hpp"
#include "support/files.hpp"

namespace quorvane::report {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using ::testing::HasSubstr;

// A failure here is recorded without stopping the caller, because the ASSERT macros cannot be used
// in a function that returns a value.
std::string indented(const AnalyzedReport& report) {
  common::Result<std::string> r = json::Encode(report, json::Form::Indented);
  EXPECT_FALSE(r.Err) << r.Err.Message();
  return r.Value;
}

// Decodes text, which must be a valid report, and writes it again.
std::string reencoded(const std::string& text) {
  auto [report, err] = DecodeAnalyzedReport(text);
  EXPECT_FALSE(err) << err.Message();
  return indented(report);
}

// Every kind of value a report holds: times with offsets and nanoseconds, floats,
// float32, durations, maps, null and empty lists, members omitted when empty.
AnalyzedReport everyKindOfValue() {
  AnalyzedReport a;
  FullReport& r = a.Report;
  r.ID = "fedcba9876543210fedcba9876543210";
  r.PublicID = "PUB-1";
  r.Source = {"cli", "quorvane-cli", "/usr/local/bin/quorvane-cli", "1.2.3"};
  r.GeoInfo.FullLabel = "Rede <Estadual> & Cia";
  r.GeoInfo.IsVPN = true;
  // The arguments are seconds, nanoseconds, offset in seconds and zone name. 5 * 3600 + 1800 is
  // +05:30, so the minutes of an offset are exercised as well as the hours.
  r.GeoInfo.CalculatedAt = common::Time::FromUnix(1, 999999999, 5 * 3600 + 1800, "");
  // In UTC this is 2023-11-14 22:13:20, which the offset turns into 19:13:20 local time. The
  // fraction, 0.12 s, has trailing zeros when held as nanoseconds.
  r.Timestamp = common::Time::FromUnix(1700000000, 120000000, -3 * 3600, "-03");
  // 9223372036854775807 is the largest int64. A double cannot hold it exactly, so reading integers
  // by way of a double would change it.
  r.StepTimings = {{"preflight", 12}, {"nethealth", 9223372036854775807}, {"deephealth", -1}};
  r.TotalDurationMs = 67749;
  // The newlines, the tab and the quotes must be escaped in JSON and come back as single
  // characters.
  r.ExecutionLog.Steps = {{"preflight", true, true, ""}, {"nethealth", true, false, "linha 1\nlinha 2\t\"x\""}};
  r.ExecutionScore = "1/2";
  r.Preflight = {true, false, true, false, true};

  Metrics& m = r.SysMetrics;
  m.OS = "linux";
  m.IsVirtual = true;
  m.CPUPhysicalCores = 4;
  m.CPULogicalCores = 8;
  // 0.1 + 0.2 is 0.30000000000000004 and needs 17 significant digits to come back unchanged. The
  // values below add very small and very large exponents; 5e-324 is the smallest positive double.
  m.CPUUsagePercent = 0.1 + 0.2;
  m.MemoryUsagePercent = 1e-7;
  m.TotalMemoryGB = 1.5e21;
  m.UsedMemoryGB = 5e-324;
  // The limits of int32 and of float: 3.4028235e38f is the largest finite float and 1e-45f rounds
  // to the smallest positive one. The lowest PID is written as a subtraction because 2147483648
  // does not fit in a 32-bit int.
  m.TopCPUProcs = std::vector<ProcessInfo>{{2147483647, "a", 99.9, 3.4028235e38f}, {-2147483647 - 1, "b", 0, 1e-45f}};
  // Present but empty, which is not the same as an unset list: one is written as [] and the other
  // is not.
  m.TopMemProcs = std::vector<ProcessInfo>{};
  m.DisksIO = std::vector<DiskIOStats>{{"sda", "/", 1.25, 2.5, 0.333, 12}};
  m.AntivirusInfo = "Nenhum \u2028 detectado";

  NetworkHealth& n = r.NetHealth;
  // The first interface has no address list and the second has an empty one;
  // ValuesComeBackAsTheyWere checks that the two stay distinct.
  n.InterfaceInfo =
      std::vector<InterfaceInfo>{{"lo", "", std::nullopt, true}, {"eth0", "aa:bb", std::vector<std::string>{}, false}};
  n.SystemDNS.Servers = std::vector<std::string>{};
  // Durations are signed 64-bit counts of nanoseconds, so one, a negative value, the maximum and
  // zero are all tried.
  n.GatewayPing = {
      "10.0.0.1",    3, 2, 33.333333333333336, nanoseconds(1), nanoseconds(-5), nanoseconds(9223372036854775807),
      nanoseconds(0)};
  n.DNSQueries = std::vector<DNSQueryResult>{{"a.example", "", nanoseconds(7), std::nullopt, "falhou"}};
  n.Traceroutes = TraceMap{{"b", {}}, {"a", {{1, "", nanoseconds(0), false}}}};
  n.TracerouteMode = "skipped";
  n.RoutingTable = std::vector<RouteEntry>{{"default", "10.0.0.1", "eth0", 0}, {"10.0.0.0/8", "", "eth0", -3}};
  n.EstadualDivergency = true;

  r.AppHealth = std::vector<EndpointResult>{{"https://x.example/?a=1&b=2", true, "200 OK", "", milliseconds(350),
                                             nanoseconds(1), nanoseconds(2), nanoseconds(3), nanoseconds(4),
                                             nanoseconds(5), 302, "login.portal.example", "", "203.0.113.9", "reset"}};
  r.PublicVelocimetroResult.Error = "Etapa ignorada pelo usuário";
  r.EstadualVelocimetroResult.Speed = {12.5,
                                       0.75,
                                       100,
                                       1e6,
                                       0.001,
                                       std::chrono::seconds(70),
                                       {},
                                       "resposta HTTP 302",
                                       "",
                                       "",
                                       UnderLoad{250.5, 412.25, 30.125, 31, 12.5, 1.75, 20.001, 48.5, "❌ Ruim", 31, 0}};
  r.EstadualVelocimetroResult.Speed.Metadata.ASN = "AS1";
  r.PublicSpeedtestResult.ClientMetadata = {"200.1.2.3", "ISP", "BR", "-23.5", "-46.6"};
  r.PublicSpeedtestResult.DownloadMbps = 941.123456789;
  // The second hit is at -62135596800 s, midnight UTC on 1 January of year 1, which tries a time
  // far before the epoch and a year with leading zeros. The second result has no hits.
  r.DeepHealthResults = std::vector<DeepHealthResult>{
      {"https://d.example",
       {{common::Time::FromUnix(1700000001, 1, 0, "UTC"), 15, 200, true, true, ""},
        {common::Time::FromUnix(-62135596800, 0, 0, "UTC"), 0, 0, false, false, "timeout"}}},
      {"https://e.example", {}}};
  r.Proxy = ProxySettings{std::vector<std::string>{"https_proxy", "no_proxy"}, "proxy.example", 3128,
                          ProxyProbe{"https://x.example", 200, "", milliseconds(42)}};

  AnalysisResults& s = a.Analysis;
  s.OverallStatus = "⚠️ Atenção";
  s.EstadualDivergencyStatus = "⚠️ Divergência";
  s.VPNAnalysis = {true, 85, std::vector<std::string>{"IP em faixa de VPN"}, "❌ Ruim"};
  AnalyzedDeepHealthResult deep;
  deep.URL = "https://d.example";
  deep.OverallStatus = "✅ Bom";
  deep.TotalHits = 30;
  deep.AvgTimeMs = 15.5;
  // The next double after 2, so losing the last digit would turn it into plain 2.
  deep.StdDevTimeMs = 2.0000000000000004;
  deep.StatusCodeCounts = std::map<std::string, std::int64_t>{{"200", 29}, {"0", 1}};
  deep.BodyMatchCounts = std::map<std::string, std::int64_t>{};
  s.DeepHealthAnalysis = std::vector<AnalyzedDeepHealthResult>{deep};
  s.HighMemoryProcesses = std::vector<std::string>{};
  s.InfraStatus = "ℹ️ Info";
  s.Diagnosis = Diagnosis{"dns", 72, "Causa provável: DNS", std::vector<std::string>{"a → 192.0.2.1"}, {}, {}};

  // Issues contain issues: three levels, Rede, Link and Porta, make the decoder recurse more than
  // once.
  a.StatusPage = std::vector<Snapshot>{
      {"start", r.Timestamp, "degraded", "", {{"Rede", "down", "", {{"Link", "high", "", {{"Porta", "x", "", {}}}}}}}},
      {"end", common::Time::FromUnix(1700000100, 500, 0, "UTC"), "operational", "erro: <nada>", {}}};
  return a;
}

// Both texts must survive byte for byte, so the order of members and the spelling of numbers count
// too. The fixture is checked for content first, so that an unreadable file is reported as such.
// The compact form is then compared with that of the original values.
TEST(ReportDecode, FileReadBackIsWrittenIdentically) {
  const std::string fixture = testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json");
  ASSERT_FALSE(fixture.empty());
  EXPECT_EQ(reencoded(fixture), fixture);

  const std::string full = indented(everyKindOfValue());
  EXPECT_EQ(reencoded(full), full);
  auto [report, err] = DecodeAnalyzedReport(full);
  ASSERT_FALSE(err);
  EXPECT_EQ(json::Encode(report, json::Form::Compact).Value,
            json::Encode(everyKindOfValue(), json::Form::Compact).Value);
}

// Compares fields directly, because a mistake made alike in writing and reading would cancel out
// in a round trip.
TEST(ReportDecode, ValuesComeBackAsTheyWere) {
  auto [report, err] = DecodeAnalyzedReport(indented(everyKindOfValue()));
  ASSERT_FALSE(err) << err.Message();
  const AnalyzedReport want = everyKindOfValue();
  EXPECT_EQ(report.Report.Timestamp.UnixSeconds(), want.Report.Timestamp.UnixSeconds());
  EXPECT_EQ(report.Report.Timestamp.Nanos(), 120000000);
  EXPECT_EQ(report.Report.Timestamp.OffsetSeconds(), -3 * 3600);
  EXPECT_EQ(report.Report.GeoInfo.CalculatedAt.OffsetSeconds(), 5 * 3600 + 1800);
  EXPECT_EQ(report.Report.SysMetrics.UsedMemoryGB, 5e-324);
  EXPECT_EQ((*report.Report.SysMetrics.TopCPUProcs)[0].MemoryPercent, 3.4028235e38f);
  EXPECT_EQ((*report.Report.SysMetrics.TopCPUProcs)[1].PID, -2147483647 - 1);
  EXPECT_EQ(report.Report.NetHealth.GatewayPing.MaxLatency, nanoseconds(9223372036854775807));
  EXPECT_EQ(report.Report.NetHealth.InterfaceInfo->at(0).IPAddresses, std::nullopt);
  EXPECT_EQ(report.Report.NetHealth.InterfaceInfo->at(1).IPAddresses, std::vector<std::string>{});
  EXPECT_EQ(report.Report.NetHealth.RoutingTable->at(0).Metric, 0);
  EXPECT_EQ(report.Report.PublicID, "PUB-1");
  // The map was filled with "200" first; std::map orders its keys as text, so the order of
  // insertion does not matter.
  EXPECT_EQ(report.Analysis.DeepHealthAnalysis->at(0).StatusCodeCounts,
            (std::map<std::string, std::int64_t>{{"0", 1}, {"200", 29}}));
  EXPECT_EQ(report.StatusPage->at(0).Issues.at(0).Children.at(0).Children.at(0).Name, "Porta");
}

// Upper-cases every member key except those inside maps, whose keys are data.
void upperCaseKeys(nlohmann::ordered_json& value, bool keysAreData = false) {
  // Spelled as in the original document, since each key is looked up before it is renamed.
  static const std::set<std::string> kMaps = {"step_timings_ms", "Traceroutes", "status_code_counts",
                                              "body_match_counts"};
  if (value.is_array()) {
    // The flag falls back to false here, and in the recursion below it holds for one level only:
    // the address keys under "Traceroutes" stay as they are, but the members of each hop are
    // renamed.
    for (auto& element : value) upperCaseKeys(element);
    return;
  }
  if (!value.is_object()) return;
  // Keys cannot be changed in place, so the object is rebuilt; ordered_json keeps the members in
  // their original order.
  nlohmann::ordered_json renamed = nlohmann::ordered_json::object();
  for (auto it = value.begin(); it != value.end(); ++it) {
    upperCaseKeys(it.value(), kMaps.contains(it.key()));
    std::string key = it.key();
    if (!keysAreData) {
      // The cast to unsigned char is needed because std::toupper is undefined for negative values,
      // which bytes of accented letters can be where char is signed.
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    renamed[key] = std::move(it.value());
  }
  value = std::move(renamed);
}

// Member names match without regard to case, while map keys keep theirs. The text is encoded again
// with the usual names, so the result must equal the original and not the upper-cased text.
TEST(ReportDecode, UpperCaseKeysFillTheSameFields) {
  for (const std::string& original : {testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json"),
                                      indented(everyKindOfValue())}) {
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(original);
    upperCaseKeys(document);
    const std::string shouted = document.dump(2);
    // These two checks prove that the renaming took place and that it spared a map key; with an
    // unchanged text the comparison below would prove nothing.
    ASSERT_THAT(shouted, HasSubstr("\"TOTAL_DURATION_MS\""));
    ASSERT_THAT(shouted, HasSubstr("\"nethealth\""));
    EXPECT_EQ(reencoded(shouted), original);
  }
}

// Replaces the first occurrence of `from` in text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // std::string::replace throws when given npos, so a missing text is reported above and the input
  // is returned unchanged.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ReportDecode, FileWithAValueOfTheWrongKindIsRefused) {
  const std::string fixture = testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json");
  struct Case {
    std::string from;
    std::string to;
    std::string wantMessage;
  };
  // Where an object or a list is swapped for another kind, its old content moves to an unknown
  // member: "source": { becomes "source": [], "x": {. The text thus stays valid JSON and only the
  // kind is wrong. 2147483648 is one more than an int32 can hold, and the refused timestamp lacks
  // its offset.
  const std::vector<Case> cases = {
      {R"("total_duration_ms": 67749)", R"("total_duration_ms": "12")",
       "json: cannot unmarshal string into field report.total_duration_ms of type int64"},
      {R"("total_duration_ms": 67749)", R"("total_duration_ms": 12.5)", "number 12.5 into field report"},
      {R"("PID": 1234)", R"("PID": 2147483648)",
       "number 2147483648 into field report.system_metrics.TopCPUProcs.PID of type int32"},
      {R"("timestamp": "2023-11-14T19:13:20.123456789-03:00")", R"("timestamp": "2023-11-14T19:13:20")",
       "as an RFC 3339 time in field report.timestamp"},
      {R"("source": {)", R"("source": [], "x": {)", "array into field report.source of type object"},
      {R"("steps": [)", R"("steps": "x", "z": [)", "string into field report.execution_log.steps of type []object"},
      {R"("is_vpn": false)", R"("is_vpn": 0)", "number 0 into field report.geo_info.is_vpn of type bool"},
      {R"("Traceroutes": {)", R"("Traceroutes": [], "y": {)", "array into field report.network_health.Traceroutes"},
  };
  for (const Case& c : cases) {
    auto [report, err] = DecodeAnalyzedReport(replaced(fixture, c.from, c.to));
    ASSERT_TRUE(err) << c.to;
    EXPECT_THAT(err.Message(), HasSubstr(c.wantMessage)) << c.to;
    EXPECT_EQ(report.Report.ID, "") << "a refused text gives an empty report";
  }
}

TEST(ReportDecode, OnlyOneObjectOrNullIsAReport) {
  const std::string fixture = testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json");
  // What every accepted case below must decode to: a report with default values.
  const std::string empty = indented(AnalyzedReport{});
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // The whole text has to be one value. Blanks around it are accepted, but anything else after the
  // report is refused, even when the report itself is valid.
  const std::vector<Case> cases = {
      {"empty object", "{}", true},
      {"null", "null", true},
      {"blanks around", "\n\t null \r\n", true},
      {"trailing data after the report", fixture + "\n{}", false},
      {"trailing word", fixture + " x", false},
      {"array", "[" + fixture + "]", false},
      {"string", R"("report")", false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    auto [report, err] = DecodeAnalyzedReport(c.text);
    EXPECT_EQ(!err, c.accepted) << c.name << ": " << err.Message();
    if (c.accepted) {
      EXPECT_EQ(indented(report), empty) << c.name;
    }
  }
}

TEST(ReportDecode, MembersThatMatchNoFieldAreDropped) {
  const std::string fixture = testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json");
  // The unknown member holds nested values, so the decoder has to pass over a whole subtree to
  // reach "id".
  std::string extended = replaced(fixture, R"("id": )", R"("extra": {"nested": [1, {"a": null}]}, "id": )");
  extended = replaced(extended, R"("EstadualDivergency": false)",
                      R"("EstadualDivergency": false, "EstadualReachable": true, "isEstadualReachable": true)");
  extended = replaced(extended, R"("infra_status": )", R"("Unknown_Status": "x", "infra_status": )");
  auto [report, err] = DecodeAnalyzedReport(extended);
  ASSERT_FALSE(err) << err.Message();
  // NetworkHealth has this field, yet the text cannot set it: both spellings given above are true
  // and it stays false.
  EXPECT_FALSE(report.Report.NetHealth.EstadualReachable);
  EXPECT_EQ(indented(report), fixture);
}

TEST(ReportDecode, TheLastOfRepeatedKeysWins) {
  const std::string fixture = testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json");
  // "ID" and "Id" differ from "id" only in case, so they all name one field and count as repeats
  // of it.
  const std::string repeated =
      replaced(fixture, R"("execution_score": "2/3")", R"("ID": "first", "execution_score": "2/3", "Id": "last")");
  auto [report, err] = DecodeAnalyzedReport(repeated);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(report.Report.ID, "last");
}

TEST(ReportDecode, NullListsAndMapsStayNull) {
  const std::string fixture = testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json");
  auto [read, readErr] = DecodeAnalyzedReport(fixture);
  ASSERT_FALSE(readErr) << readErr.Message();
  // Each container is emptied so that it is written as {} or [], two characters that the loop
  // below can replace with null.
  read.Report.StepTimings.clear();
  read.Report.ExecutionLog.Steps.clear();
  // A single result without hits makes the first "hits" found in the text an empty one; the single
  // traceroute below serves the same end.
  read.Report.DeepHealthResults = std::vector<DeepHealthResult>{{"https://d.example", {}}};
  read.Report.NetHealth.Traceroutes = TraceMap{{"198.51.100.7", {}}};
  // Calling front() on an empty list is undefined, so the test stops here if the fixture has no
  // snapshot.
  ASSERT_TRUE(read.StatusPage && !read.StatusPage->empty());
  read.StatusPage->front().Issues.clear();
  std::string nulls = indented(read);
  for (const std::string member :
       {R"("step_timings_ms": )", R"("steps": )", R"("hits": )", R"("issues": )", R"("198.51.100.7": )"}) {
    // Each of them empty: "{}" or "[]" right after the key, which becomes null.
    const std::size_t at = nulls.find(member);
    ASSERT_NE(at, std::string::npos) << member;
    nulls.replace(at + member.size(), 2, "null");
  }
  // Null must come back as null and not as an empty container, although both hold no elements.
  EXPECT_EQ(reencoded(nulls), nulls);
  auto [report, err] = DecodeAnalyzedReport(nulls);
  ASSERT_FALSE(err) << err.Message();
  report.Report.ExecutionLog.Steps.push_back({"preflight", true, true, ""});
  EXPECT_THAT(indented(report), HasSubstr(R"("steps": [)")) << "once filled, a list is written again";
}

// The 100,000 open brackets would exhaust the stack of a parser that recursed without a limit.
// They sit in a member that matches no field, so the limit has to apply to content that would be
// dropped as well.
TEST(ReportDecode, DeeplyNestedFileIsRefusedWithoutCrashing) {
  const std::string deep = R"({"report": {"extra": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}}";
  auto [report, err] = DecodeAnalyzedReport(deep);
  EXPECT_THAT(err.Message(), HasSubstr("nesting deeper than"));
}

}  // namespace
}  // namespace quorvane::report
