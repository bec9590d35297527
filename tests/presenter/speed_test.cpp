/*
 * Checks the speed sections: the velocimeter measurement over the internet and over the state
 * network, and the public speed test. One function prints both velocimeter paths, so its tests
 * watch that record, timing and labels come from the chosen path. The other tests cover what
 * replaces or hides a section after an error, the connection's identity lines, the reasons of
 * failed phases, and the block on latency under load, which both kinds of test share. Full
 * sections are compared with fixtures, and the rest with literals.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "presenter/report_samples.hpp"
#include "presenter/sections.hpp"

namespace quorvane::presenter {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using ::testing::HasSubstr;
using ::testing::Not;

// This exact text hides a section. Another text in the error field is printed as the reason under
// the heading.
const std::string kSkipped = "Etapa ignorada pelo usuário";

// Internet labels good or as in the golden text; every state-network label bad, so that a
// mix-up of the two sets shows.
report::AnalysisResults SpeedAnalysis() {
  // The state-network labels are all "ℹ️ Info", which none of the internet labels uses, so one
  // look for "✅" can tell whether the wrong set was read.
  report::AnalysisResults a;
  a.PublicDNSLookupStatus = a.PublicTCPConnectionStatus = "✅ Bom";
  a.PublicTLSHandshakeStatus = "❌ Ruim";
  a.PublicTTFBStatus = "⚠️ Atenção";
  a.PublicLatencyStatus = a.PublicJitterStatus = a.PublicDownloadStatus = "✅ Bom";
  a.PublicPacketLossStatus = "⚠️ Atenção";
  a.PublicUploadStatus = "❌ Ruim";
  a.EstadualDNSLookupStatus = a.EstadualTCPConnectionStatus = a.EstadualTLSHandshakeStatus = a.EstadualTTFBStatus =
      "ℹ️ Info";
  a.EstadualLatencyStatus = a.EstadualJitterStatus = a.EstadualPacketLossStatus = a.EstadualDownloadStatus =
      a.EstadualUploadStatus = "ℹ️ Info";
  return a;
}

// The trace times have fractions of a millisecond, which shows that they are cut: 95990 µs is
// printed as 95ms in the state-network test, where rounding would give 96.
report::VelocimetroResult SampleMeasurement() {
  report::VelocimetroResult v;
  v.Trace.DNSLookup = microseconds(12900);
  v.Trace.TCPConnection = microseconds(8100);
  v.Trace.TLSHandshake = nanoseconds(1234567800);
  v.Trace.ServerProcessing = microseconds(95990);
  v.Speed.PingMs = 23.456;
  v.Speed.JitterMs = 1.2;
  v.Speed.PacketLossPercent = 2.5;
  v.Speed.DownloadMbps = 94.87;
  v.Speed.UploadMbps = 9.99;
  v.Speed.Metadata.DetectedIP = "198.18.0.10";
  v.Speed.Metadata.ISP = "Operadora X";
  v.Speed.Metadata.City = "Curitiba";
  v.Speed.Metadata.XRealIP = "198.18.0.10";
  v.Speed.Metadata.XForwardedFor = "203.0.113.5, 198.18.0.10";
  return v;
}

// Both paths hold the same measurement, so a test that needs to tell them apart must first change
// one of them.
report::AnalyzedReport SpeedReport() {
  report::AnalyzedReport analyzed;
  analyzed.Report.PublicVelocimetroResult = SampleMeasurement();
  analyzed.Report.EstadualVelocimetroResult = SampleMeasurement();
  analyzed.Analysis = SpeedAnalysis();
  return analyzed;
}

TEST(VelocimetroSectionTest, WholeInternetSection) {
  EXPECT_EQ(formatVelocimetroResult(SpeedPath::Internet, {{"velocimetro_internet", 61500}}, SpeedReport()),
            testing::Fixture("velocimetro_internet.txt"));
}

TEST(VelocimetroSectionTest, StateNetworkUsesItsOwnRecordTimingAndLabels) {
  report::AnalyzedReport analyzed = SpeedReport();
  // Only the state record now has 1.50 Mbps; the internet one keeps 9.99. With timings of 61500
  // and 2000 ms, the heading must likewise show 2.00s.
  analyzed.Report.EstadualVelocimetroResult.Speed.UploadMbps = 1.5;
  const std::string text = formatVelocimetroResult(
      SpeedPath::Estadual, {{"velocimetro_internet", 61500}, {"velocimetro_estadual", 2000}}, analyzed);
  EXPECT_THAT(text, HasSubstr("\n--- [Etapa 5] Resultados do Teste de Performance / Velocímetro KAVRELO "
                              "(via Rede Estadual) (Executado em 2.00s) ---\n"));
  EXPECT_THAT(text, HasSubstr("  └─ Processamento Servidor (TTFB): 95ms ℹ️ Info\n"));
  EXPECT_THAT(text, HasSubstr("  └─ Upload        :     1.50 Mbps ℹ️ Info\n"));
  EXPECT_THAT(text, Not(HasSubstr("✅")));
}

TEST(VelocimetroSectionTest, ErrorsAndSkips) {
  struct Case {
    std::string name;
    SpeedPath path;
    std::string internetError;
    std::string estadualError;
    std::string want;
  };
  // Only the error of the requested path counts: a state network left out by the user does not
  // hide the failed internet test. After a failure the heading and the reason are the whole
  // section, even though SpeedReport filled in a measurement. No timings are passed, hence the two
  // spaces before the closing dashes.
  const std::vector<Case> cases = {
      {"internet left out by the user", SpeedPath::Internet, kSkipped, "", ""},
      {"state network left out by the user", SpeedPath::Estadual, "", kSkipped, ""},
      {"state network skipped by the gate", SpeedPath::Estadual, "", "Rede Estadual Inacessível (teste ignorado)",
       "\n--- [Etapa 5] Resultados do Teste de Performance / Velocímetro KAVRELO (via Rede Estadual)  ---\n"
       "  └─ Motivo: Rede Estadual Inacessível (teste ignorado)\n"},
      {"internet failed", SpeedPath::Internet, "falha no pré-teste: tempo esgotado", kSkipped,
       "\n--- [Etapa 4] Resultados do Teste de Performance / Velocímetro KAVRELO (via Internet)  ---\n"
       "  └─ Motivo: falha no pré-teste: tempo esgotado\n"},
  };
  for (const Case& c : cases) {
    report::AnalyzedReport analyzed = SpeedReport();
    analyzed.Report.PublicVelocimetroResult.Error = c.internetError;
    analyzed.Report.EstadualVelocimetroResult.Error = c.estadualError;
    EXPECT_EQ(formatVelocimetroResult(c.path, {}, analyzed), c.want) << c.name;
  }
}

// City and XRealIP stay empty, which is what the case of a provider without a city relies on.
report::NetworkMetadata metadata(std::string detectedIP, std::string isp, std::string forwardedFor) {
  report::NetworkMetadata m;
  m.DetectedIP = std::move(detectedIP);
  m.ISP = std::move(isp);
  m.XForwardedFor = std::move(forwardedFor);
  return m;
}

TEST(VelocimetroSectionTest, IdentityBlockFollowsTheMetadata) {
  struct Case {
    std::string name;
    report::NetworkMetadata metadata;
    std::string want;
  };
  const std::string heading = "\n  --- Teste de Performance de Link (Velocímetro) ---\n";
  // The detected address decides whether the block appears; provider and forwarded addresses alone
  // do not bring it out. Each expected text runs on to the latency line, so an extra line in
  // between would fail the test. A provider without a city keeps the separator and ends in " - ".
  const std::vector<Case> cases = {
      {"no detected address", metadata("", "X", "1.1.1.1"), heading + "  ├─ Latência"},
      {"address only", metadata("10.0.0.9", "", ""),
       heading + "  ├─ [Identidade da Conexão]\n  │    ├─ IP Detectado   : 10.0.0.9\n  │\n  ├─ Latência"},
      {"provider without city", metadata("10.0.0.9", "Rede Gov", ""),
       heading + "  ├─ [Identidade da Conexão]\n  │    ├─ IP Detectado   : 10.0.0.9\n"
                 "  │    ├─ ISP/Local      : Rede Gov - \n  │\n  ├─ Latência"},
  };
  for (const Case& c : cases) {
    report::SpeedResult speed;
    speed.Metadata = c.metadata;
    EXPECT_THAT(formatSpeedTestResults(SpeedPath::Internet, speed, {}), HasSubstr(c.want)) << c.name;
  }
}

// A phase that failed says why under its own lines; the lines themselves stay as they are.
TEST(VelocimetroSectionTest, FailedPhasesSayWhy) {
  // The reason for the latency phase stands under the loss line, the last one of that phase, and
  // keeps the vertical bar because more lines follow. Upload closes the list, so its reason has no
  // bar. Download has no failure text and gets no reason, although it shows 0.00.
  report::SpeedResult speed;
  speed.PacketLossPercent = 100;
  speed.LatencyFailure = "resposta HTTP 302";
  speed.UploadFailure = "Post \"https://velocimetro.example/api/v1/speedtest?phase=upload\": Couldn't connect";
  const std::string text = formatSpeedTestResults(SpeedPath::Internet, speed, {});
  EXPECT_THAT(text, HasSubstr("  ├─ Perda (Falhas):    100.0 % \n"
                              "  │    └─ Motivo: resposta HTTP 302\n"
                              "  ├─ Download      :     0.00 Mbps \n"
                              "  └─ Upload        :     0.00 Mbps \n"
                              "       └─ Motivo: Post \"https://velocimetro.example/api/v1/speedtest?phase=upload\": "
                              "Couldn't connect\n"));
}

// The link under load comes below the rates, whole, only when it was measured.
TEST(VelocimetroSectionTest, UnderLoadFollowsTheRates) {
  report::SpeedResult speed;
  speed.PingMs = 40.5;
  // Gives the upload line a reason below it, so the test also shows that the load block comes
  // after that reason and leaves everything before it unchanged.
  speed.UploadFailure = "falhou";
  const std::string without = formatSpeedTestResults(SpeedPath::Internet, speed, {});
  // The increase is the larger of the two loaded latencies minus the idle ping: 240.25 - 40.5 =
  // 199.75. The values 92.125 and 1.25 lie exactly halfway between two printable numbers and come
  // out as 92.12 and 1.2, on the even digit.
  speed.UnderLoad = report::UnderLoad{240.25, 251, 80.5, 92.125, 12.34, 1.25, 40.001, 201.5, "❌ Ruim", 30, 28};
  const std::string with = formatSpeedTestResults(SpeedPath::Internet, speed, {});
  EXPECT_THAT(without, Not(HasSubstr("sob Carga")));
  EXPECT_EQ(with, without +
                      "\n  --- Latência e TCP sob Carga ---\n"
                      "  ├─ Latência no Download :   240.25 ms (p90 251.00 ms)\n"
                      "  ├─ Latência no Upload   :    80.50 ms (p90 92.12 ms)\n"
                      "  ├─ Aumento sob Carga    :   199.75 ms ❌ Ruim\n"
                      "  ├─ Fora de Ordem (Down) :     12.3 %\n"
                      "  ├─ Retransmissão (Up)   :      1.2 %\n"
                      "  └─ RTT TCP (mín/suav.)  : 40.00 / 201.50 ms\n");
}

// The idle ping of 12.3 ms is the base for the increase in the load test below. The coordinates
// are texts, not numbers.
report::PublicSpeedtestResult SamplePublicResult() {
  report::PublicSpeedtestResult r;
  r.ClientMetadata = {"198.18.0.10", "Operadora X", "Brazil", "-25.4284", "-49.2733"};
  r.ServerName = "Curitiba Server";
  r.ServerHost = "speedtest.example:8080";
  r.PingMs = 12.3;
  r.JitterMs = 0.8;
  r.DownloadMbps = 250;
  r.UploadMbps = 100.5;
  return r;
}

TEST(PublicSpeedtestSectionTest, WholeSection) {
  report::AnalyzedReport analyzed;
  analyzed.Report.PublicSpeedtestResult = SamplePublicResult();
  analyzed.Analysis.PublicSpeedtestPingStatus = analyzed.Analysis.PublicSpeedtestJitterStatus =
      analyzed.Analysis.PublicSpeedtestDownloadStatus = "✅ Bom";
  analyzed.Analysis.PublicSpeedtestUploadStatus = "⚠️ Atenção";
  EXPECT_EQ(formatPublicSpeedtest({{"public_speedtest", 30000}}, analyzed), testing::Fixture("public_speedtest.txt"));
}

// A transfer during which no latency probe answered says so instead of showing zeros; a loaded
// median below the idle mean is no increase.
TEST(VelocimetroSectionTest, UnderLoadWithoutAnswersSaysSo) {
  report::SpeedResult speed;
  speed.PingMs = 46.81;
  // The download has zeros for its latencies, and its line says that nothing answered. The
  // upload's 42.86 is then the larger one, and 42.86 - 46.81 = -3.95 is shown as 0.00.
  speed.UnderLoad = report::UnderLoad{0, 0, 42.86, 48.69, 76.1, 2.1, 40, 42.93, "✅ Bom", 0, 33};
  EXPECT_THAT(formatSpeedTestResults(SpeedPath::Internet, speed, {}),
              HasSubstr("  ├─ Latência no Download : sem resposta\n"
                        "  ├─ Latência no Upload   :    42.86 ms (p90 48.69 ms)\n"
                        "  ├─ Aumento sob Carga    :     0.00 ms ✅ Bom\n"));
}

// The public test's link under load comes after its upload line, before the section's rule.
TEST(PublicSpeedtestSectionTest, UnderLoadFollowsTheRates) {
  report::AnalyzedReport analyzed;
  analyzed.Report.PublicSpeedtestResult = SamplePublicResult();
  const std::string without = formatPublicSpeedtest({{"public_speedtest", 30000}}, analyzed);
  // The larger loaded latency is the upload's 52.5, and the idle ping is 12.3, so the increase is
  // 40.20 ms.
  analyzed.Report.PublicSpeedtestResult.UnderLoad =
      report::UnderLoad{40, 41, 52.5, 60, 0, 0.5, 11.25, 48, "✅ Bom", 40, 40};
  const std::string with = formatPublicSpeedtest({{"public_speedtest", 30000}}, analyzed);
  // No labels are set in this report, so the line ends in a space where the label would stand.
  const std::string upload = "  └─ Upload       :   100.50 Mbps \n";
  // The insert below needs this line to exist: npos plus the line's length would wrap round to a
  // small position and put the block in the wrong place.
  ASSERT_NE(without.find(upload), std::string::npos) << without;
  std::string expected = without;
  expected.insert(without.find(upload) + upload.size(),
                  "\n  --- Latência e TCP sob Carga ---\n"
                  "  ├─ Latência no Download :    40.00 ms (p90 41.00 ms)\n"
                  "  ├─ Latência no Upload   :    52.50 ms (p90 60.00 ms)\n"
                  "  ├─ Aumento sob Carga    :    40.20 ms ✅ Bom\n"
                  "  ├─ Fora de Ordem (Down) :      0.0 %\n"
                  "  ├─ Retransmissão (Up)   :      0.5 %\n"
                  "  └─ RTT TCP (mín/suav.)  : 11.25 / 48.00 ms\n");
  EXPECT_EQ(with, expected);
}

TEST(PublicSpeedtestSectionTest, VisibilityAndFailures) {
  const std::string heading =
      "\n--- [Etapa 6] Resultados do Teste Velocímetro Internet Público (Speedtest.net by Ookla) "
      "(Executado em 1.00s) ---\n";
  const std::string rule = "--------------------------------------------------\n";
  struct Case {
    std::string name;
    StepTimings timings;
    std::string serverHost;
    std::string error;
    std::string want;
  };
  // The user's skip wins over a timing and a known server. Without timing and server there is
  // nothing to show, but a timing alone prints the section, with blanks and zeros if no server was
  // chosen and no error was recorded. Unlike the velocimeter section, a failure here still ends
  // with the rule.
  const std::vector<Case> cases = {
      {"left out by the user", {{"public_speedtest", 1000}}, "h:8080", kSkipped, ""},
      {"not run and no server", {}, "", "", ""},
      {"failed",
       {{"public_speedtest", 1000}},
       "",
       "nenhum servidor disponível",
       heading + "  └─ Motivo: nenhum servidor disponível\n" + rule},
      {"failed before choosing a server",
       {{"public_speedtest", 1000}},
       "",
       "",
       heading +
           "  --- Informações da Conexão ---\n"
           "  ├─ IP Público   :  \n"
           "  ├─ Provedor     :  \n"
           "  ├─ País         :  \n"
           "  ├─ Localização  :  ,  (Lat/Lon)\n"
           "  └─ Servidor     :   ()\n"
           "\n  --- Resultados do Teste ---\n"
           "  ├─ Ping         :     0.00 ms \n"
           "  ├─ Jitter       :     0.00 ms \n"
           "  ├─ Download     :     0.00 Mbps \n"
           "  └─ Upload       :     0.00 Mbps \n" +
           rule},
  };
  for (const Case& c : cases) {
    report::AnalyzedReport analyzed;
    analyzed.Report.PublicSpeedtestResult.ServerHost = c.serverHost;
    analyzed.Report.PublicSpeedtestResult.Error = c.error;
    EXPECT_EQ(formatPublicSpeedtest(c.timings, analyzed), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::presenter
