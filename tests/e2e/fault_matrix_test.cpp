// The fault matrix: one known fault injected at a time into the sandbox network, and the verdicts
// the client saved and printed held against what its grading rules give for that fault. Each row
// runs only the steps that can see its fault and at least one that must stay clean.
//
// With QV_FAULTS_DIR set (make faults) every row runs and writes its line of the matrix there.
// Otherwise the long rows (the network step's 100-packet pings, the deep inspection's thirty hits)
// are skipped to keep the everyday test run short; the world runs cover rows 5, 6 and 9's 503s.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/sandbox_run.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kGood = "✅ Bom";
constexpr const char* kWarn = "⚠️ Atenção";
constexpr const char* kBad = "❌ Ruim";
constexpr const char* kReachable = "✅ Acessível";
constexpr const char* kUnreachable = "⚪️ Inacessível";
constexpr const char* kSanityCheckURL = "https://dominio-inexistente.quorvane.example";
// What the field faults inject (tests/world/sandbox.sh and tools/world_server).
constexpr const char* kPortalHost = "portal.hotel-wifi.example";
constexpr const char* kLocalResolver = "192.0.2.53";
constexpr const char* kMisdirectedAddress = "192.0.2.80";
constexpr int kLargestPassingPacket = 1200;
constexpr double kSlowResolverSeconds = 3.0;
constexpr const char* kProxyHost = "192.168.77.1";
constexpr int kProxyPort = 3128;

// Where a verdict is printed: the first line starting with Prefix after the text Section.
struct PrintedAt {
  const char* Section;
  const char* Prefix;
};

// A member of the analysis block; "*" walks every entry of a list but the sanity check's.
struct Verdict {
  std::string Path;  // such as "vpn_analysis/status" or "app_health_analysis/*/ttfb_status"
  std::string Label;
};

const std::map<std::string, PrintedAt>& printedVerdicts() {
  static const std::map<std::string, PrintedAt> places = {
      {"overall_status", {"FIM - RELATÓRIO DE DIAGNÓSTICO COMPLETO", "Status Geral   : "}},
      {"infra_status", {"FIM - RELATÓRIO DE DIAGNÓSTICO COMPLETO", "Infraestrutura : "}},
      {"cpu_status", {"", "  ├─ Uso de CPU (total) : "}},
      {"memory_status", {"", "  └─ Uso de Memória     : "}},
      {"gateway_ping_status", {"--- Teste de Conectividade com o Gateway Padrão ---", "  Status: "}},
      {"rede_estadual_ping_status", {"", "  Status Ping Rede Estadual: "}},
      {"internet_ping_status", {"", "  Status Ping Internet: "}},
      {"rede_estadual_dns_status", {"", "  Status DNS Rede Estadual: "}},
      {"internet_dns_status", {"", "  Status DNS Internet: "}},
      {"vpn_analysis/status", {"--- Análise de Conectividade VPN ---", "  Status: "}},
      {"public_latency_status", {"[Etapa 4] Resultados", "  ├─ Latência      : "}},
      {"public_download_status", {"[Etapa 4] Resultados", "  ├─ Download      : "}},
      {"public_upload_status", {"[Etapa 4] Resultados", "  └─ Upload        : "}},
      {"public_speedtest_ping_status", {"[Etapa 6] Resultados", "  ├─ Ping         : "}},
      {"public_speedtest_download_status", {"[Etapa 6] Resultados", "  ├─ Download     : "}},
      {"public_speedtest_upload_status", {"[Etapa 6] Resultados", "  └─ Upload       : "}},
      {"deep_health_status", {"Inspeção Profunda de Aplicações (Executado", "  Status Geral da Etapa: "}},
  };
  return places;
}

// The labels the saved report holds at the path, distinct and sorted; several only under "*".
std::set<std::string> savedLabels(const json& node, const std::string& path) {
  const std::size_t slash = path.find('/');
  const std::string head = path.substr(0, slash);
  const std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
  std::set<std::string> labels;
  if (head == "*") {
    if (!node.is_array()) return labels;
    for (const json& entry : node) {
      if (entry.value("url", "") == kSanityCheckURL) continue;
      labels.merge(savedLabels(entry, rest));
    }
    return labels;
  }
  if (!node.is_object() || !node.contains(head)) return {"(ausente)"};
  if (rest.empty()) {
    const json& value = node.at(head);
    labels.insert(value.is_string() ? value.get<std::string>() : value.dump());
    return labels;
  }
  return savedLabels(node.at(head), rest);
}

// The printed line of a verdict, or empty when the report does not print it.
std::string printedLine(const std::string& printed, const PrintedAt& at) {
  const std::size_t section = printed.find(at.Section);
  if (section == std::string::npos) return "";
  const std::size_t line = printed.find(std::string("\n") + at.Prefix, section);
  if (line == std::string::npos) return "";
  return printed.substr(line + 1, printed.find('\n', line + 1) - line - 1);
}

std::string joined(const std::set<std::string>& labels) {
  std::string text;
  for (const auto& label : labels) text += (text.empty() ? "" : " / ") + label;
  return text;
}

struct FaultRow {
  int Number;
  std::string Name;
  std::string Fault;  // what is injected, for the matrix
  SandboxRun Run;
  std::string Diagnosed;         // the diagnosis's culprit the fault must give
  std::vector<Verdict> Culprit;  // what must point at the fault
  std::vector<Verdict> Clean;    // what must stay clean
  // The measured figures beside the injected ones, with their own checks; may be empty.
  std::function<std::string(const Outcome&)> Figures;
  bool Long = false;  // the 100-packet pings or the thirty hits per service: about 90 seconds
};

std::ostream& operator<<(std::ostream& out, const FaultRow& row) { return out << row.Name; }

SandboxRun steps(std::vector<std::string> scenarios, std::vector<std::string> sandboxOptions, std::string steps,
                 std::chrono::seconds timeout) {
  return {std::move(scenarios), std::move(sandboxOptions), {"--steps=" + steps, "--no-wait"}, timeout};
}

SandboxRun withPhases(SandboxRun run, std::string speedTestPhases) {
  run.SpeedTestPhases = std::move(speedTestPhases);
  return run;
}

const json& networkHealth(const Outcome& o) { return o.Report.at("report").at("network_health"); }

// Pings of every target, gateway first, against the loss that p per cent each way gives a round
// trip: 1 - (1 - p)²; each within 3 points.
std::string pingLossFigures(const Outcome& o, double eachWay) {
  const double expected = 100 * (1 - std::pow(1 - eachWay / 100, 2));
  std::vector<json> pings = {networkHealth(o).at("GatewayPing")};
  for (const json& ping : networkHealth(o).at("TargetPings")) pings.push_back(ping);
  std::string text;
  for (const json& ping : pings) {
    const double loss = ping.at("PacketLossPercent").get<double>();
    EXPECT_NEAR(loss, expected, 3.0) << ping.dump();
    EXPECT_EQ(ping.at("PacketsSent"), 100) << ping.dump();
    text += fmt::format("{}{} {:.0f} %", text.empty() ? "" : ", ", ping.at("Target").get<std::string>(), loss);
  }
  return fmt::format("perda medida: {}; injetada: {:.2f} % ida e volta ({:.0f} % em cada sentido)", text, expected,
                     eachWay);
}

// Rates against what a tbf link of this many Mbit/s carries: TCP payload of full frames
// (1448 of 1514 bytes with timestamps). The bucket's 256 kbit burst lets a short phase go a little
// above it. The company's phases hold their connection set-up: 3-second ones read from 0.84 to
// 1.03 of it with the matrix's rows side by side, but as low as 0.48 on a loaded machine, where
// the first byte came a second and a half late; the row's 8-second phases keep such a start
// within the bound.
std::string slowLinkFigures(const Outcome& o, double linkMbps) {
  const double goodput = linkMbps * 1448 / 1514;
  const json& company = o.Report.at("report").at("public_velocimetro_result").at("speed");
  const json& ookla = o.Report.at("report").at("public_speedtest_result");
  const std::vector<std::pair<const char*, double>> rates = {
      {"empresa download", company.at("DownloadMbps").get<double>()},
      {"empresa upload", company.at("UploadMbps").get<double>()},
      {"público download", ookla.at("download_mbps").get<double>()},
      {"público upload", ookla.at("upload_mbps").get<double>()}};
  std::string text;
  for (const auto& [name, rate] : rates) {
    EXPECT_GT(rate, 0.6 * goodput) << name;
    EXPECT_LT(rate, 1.1 * goodput) << name;
    text += fmt::format("{}{} {:.2f}", text.empty() ? "" : ", ", name, rate);
  }
  return fmt::format("Mbit/s medidos: {}; enlace {:.0f} Mbit/s, vazão útil {:.2f}", text, linkMbps, goodput);
}

// The quick check's entries but the sanity check's.
std::vector<json> checkedEndpoints(const Outcome& o) {
  std::vector<json> endpoints;
  for (const json& endpoint : o.Report.at("report").at("application_health")) {
    if (endpoint.at("URL") != kSanityCheckURL) endpoints.push_back(endpoint);
  }
  return endpoints;
}

bool isPlainHTTP(const json& endpoint) { return endpoint.at("URL").get<std::string>().starts_with("http://"); }

double seconds(const json& nanoseconds) { return nanoseconds.get<double>() / 1e9; }

// A middlebox that breaks every HTTPS exchange: each one stops in the handshake, after TCP
// connected, with the error the text names; plain HTTP gets its answer.
std::string brokenTLSFigures(const Outcome& o, const std::string& errorText) {
  int stopped = 0;
  for (const json& endpoint : checkedEndpoints(o)) {
    if (isPlainHTTP(endpoint)) {
      EXPECT_EQ(endpoint.at("StatusCode"), 200) << endpoint.dump();
      continue;
    }
    EXPECT_EQ(endpoint.at("StatusCode"), 0) << endpoint.dump();
    EXPECT_EQ(endpoint.at("FailedPhase"), "tls") << endpoint.dump();
    EXPECT_FALSE(endpoint.at("RemoteAddress").get<std::string>().empty()) << endpoint.dump();
    EXPECT_NE(endpoint.at("Error").get<std::string>().find(errorText), std::string::npos) << endpoint.dump();
    ++stopped;
  }
  return fmt::format("{} HTTPS parados na fase tls após o TCP (\"{}\"); o HTTP simples respondeu 200", stopped,
                     errorText);
}

// Each quick-check endpoint but the sanity check, checked by whose it is; returns how many of each.
std::string companyAndReferences(const Outcome& o, const std::function<void(const json&, bool)>& check) {
  int own = 0, references = 0;
  for (const json& endpoint : checkedEndpoints(o)) {
    const bool company = IsCompanyHost(HostOf(endpoint.at("URL").get<std::string>()));
    check(endpoint, company);
    ++(company ? own : references);
  }
  return fmt::format("{} serviços da empresa, {} sites de referência", own, references);
}

// The bufferbloated uplink, as on most home lines: a deep queue toward the world, a shallow one
// toward the client. A loss-based sender halves its window when the full queue drops a frame, then
// grows it by one segment per round trip: for the seconds a speed test lasts, a single connection
// keeps the queue about half full, (round trip + depth) / 2 - round trip, 280 ms here.
constexpr int kBloatDelayMs = 20;
constexpr int kBloatMbps = 20;
constexpr int kBloatQueueMs = 600;
constexpr int kDownlinkQueueMs = 20;

// One internet speed test's record, company's or public, with the upload's length in the rows'
// runs (phases of 2, 8 and 8 s for the company's; the public test's own 10 s).
struct SpeedTestRecord {
  const char* Name;
  double IdleMs;
  double UploadMbps;
  double UploadSeconds;
  json UnderLoad;
};

std::vector<SpeedTestRecord> internetSpeedTests(const Outcome& o) {
  const json& report = o.Report.at("report");
  const json& company = report.at("public_velocimetro_result").at("speed");
  const json& ookla = report.at("public_speedtest_result");
  return {{"empresa", company.at("PingMs").get<double>(), company.at("UploadMbps").get<double>(), 8.0,
           company.at("under_load")},
          {"público", ookla.at("ping_ms").get<double>(), ookla.at("upload_mbps").get<double>(), 10.0,
           ookla.at("under_load")}};
}

// Both speed tests' latency under load against the injected queues: the idle latency is the
// line's round trip. During the upload every probe waits behind the uplink's queue, which grows the
// round trip by 200 ms or more at the median, and never beyond its depth (frames that would wait
// longer are dropped), with room for the requests' own handling; during the download only the
// downlink's shallow queue stands in their way.
std::string bufferbloatFigures(const Outcome& o) {
  const std::vector<SpeedTestRecord> tests = internetSpeedTests(o);
  const double roundTrip = 2 * kBloatDelayMs;
  std::string text;
  for (const auto& [name, idle, uploadMbps, uploadSeconds, load] : tests) {
    EXPECT_NEAR(idle, roundTrip, 5) << name;
    const double upload = load.at("upload_latency_ms").get<double>();
    const double uploadP90 = load.at("upload_latency_p90_ms").get<double>();
    const double download = load.at("download_latency_ms").get<double>();
    const double downloadP90 = load.at("download_latency_p90_ms").get<double>();
    EXPECT_GE(upload - idle, 200) << name;
    EXPECT_LE(uploadP90, roundTrip + kBloatQueueMs + 50) << name;
    EXPECT_LE(downloadP90, roundTrip + kDownlinkQueueMs + 15) << name;
    text += fmt::format("{}{} upload mediana {:.0f} ms (p90 {:.0f}), download mediana {:.0f} ms (p90 {:.0f})",
                        text.empty() ? "" : ", ", name, upload, uploadP90, download, downloadP90);
  }
  return fmt::format(
      "latência sob carga: {}; ociosa {:.0f} ms; injetado: ida e volta {:.0f} ms + fila de até {} ms na subida, "
      "{} ms na descida",
      text, tests.front().IdleMs, roundTrip, kBloatQueueMs, kDownlinkQueueMs);
}

// The long lossy link. Loss-based senders halve their window at each lost segment, so loss and a
// long round trip cap every connection far below the link's rate (about 2.3 Mbit/s each here);
// the queue stays empty, and TCP sends again each lost segment of the upload once.
constexpr int kLossyDelayMs = 20;
constexpr int kLossyMbps = 50;
constexpr int kLossyPercent = 2;

// Each speed test's upload retransmit share against the injected loss: within 0.5 points, or
// four standard deviations of a binomial over the segments it sent, whichever is wider (the
// company test's single connection sends about 1,600 segments in 8 s, σ 0.35 points).
std::string lossyLongLinkFigures(const Outcome& o) {
  const double loss = kLossyPercent / 100.0;
  std::string text;
  for (const auto& [name, idle, megabits, seconds, load] : internetSpeedTests(o)) {
    const double segments = std::max(1.0, megabits * 1e6 * seconds / 8 / 1448);
    const double sigmaPoints = 100 * std::sqrt(loss * (1 - loss) / segments);
    const double retransmitted = load.at("upload_retransmit_percent").get<double>();
    EXPECT_NEAR(retransmitted, kLossyPercent, std::max(0.5, 4 * sigmaPoints)) << name;
    EXPECT_LT(megabits, kLossyMbps / 2.0) << name << ": the loss, not the link, caps the rate";
    text += fmt::format(
        "{}{} upload {:.2f} Mbit/s com {:.2f} % retransmitido (σ {:.2f}), fora de ordem no download "
        "{:.1f} %",
        text.empty() ? "" : "; ", name, megabits, retransmitted, sigmaPoints,
        load.at("download_loss_percent").get<double>());
  }
  return fmt::format("{}; injetado: {} % de perda em cada sentido, ida e volta de {} ms, enlace de {} Mbit/s", text,
                     kLossyPercent, 2 * kLossyDelayMs, kLossyMbps);
}

// Ping loss each way. Both rates grade the same: the gateway is bad at any loss, a target only at
// 100 %; any loss from 3 % to 99 % is a warning for the target sections.
FaultRow lossyLink(std::string name, int percent) {
  return {4,
          std::move(name),
          fmt::format("perda de pings de {} % em cada sentido", percent),
          steps({"healthy"}, {"--ping-loss", std::to_string(percent)}, "2", 180s),
          "local_network",
          {{"gateway_ping_status", kBad}, {"rede_estadual_ping_status", kWarn}, {"internet_ping_status", kWarn}},
          {{"rede_estadual_dns_status", kGood},
           {"internet_dns_status", kGood},
           {"estadual_connectivity_status", kReachable}},
          [percent](const Outcome& o) { return pingLossFigures(o, percent); },
          true};
}

const std::vector<FaultRow>& faultRows() {
  static const std::vector<FaultRow> rows = {
      {1,
       "Healthy",
       "nenhuma (mundo saudável)",
       steps({"healthy"}, {}, "3,4,6", 120s),
       "none",
       {},
       {{"overall_status", kGood},
        {"infra_status", kGood},
        {"app_health_analysis/*/overall_status", "200 OK"},
        {"app_health_analysis/*/ttfb_status", kGood},
        {"public_latency_status", kGood},
        {"public_download_status", kGood},
        {"public_upload_status", kGood},
        {"public_speedtest_ping_status", kGood},
        {"public_speedtest_download_status", kGood},
        {"public_speedtest_upload_status", kGood}},
       {}},
      {2,
       "BusyMachine",
       "um laço ocupado por processador ao lado do cliente (nice 19)",
       steps({"healthy"}, {"--cpu-hog"}, "1,3", 60s),
       "user_machine",
       {{"cpu_status", kBad}},
       // The processor's load is shown but does not count toward the overall verdict.
       {{"overall_status", kGood},
        {"memory_status", kGood},
        {"infra_status", kGood},
        {"app_health_analysis/*/overall_status", "200 OK"}},
       [](const Outcome& o) {
         const double cpu = o.Report.at("report").at("system_metrics").at("CPUUsagePercent").get<double>();
         EXPECT_GT(cpu, 90);
         return fmt::format("uso de CPU medido {:.1f} %; injetado 100 %", cpu);
       }},
      {3,
       "SlowLink",
       "enlace lento (tbf 2 Mbit/s nos dois sentidos)",
       withPhases(steps({"healthy"}, {"--rate", "2mbit"}, "3,4,6", 150s), "2,8,8"),
       "local_network",
       {{"public_download_status", kBad},
        {"public_upload_status", kBad},
        {"public_speedtest_download_status", kBad},
        {"public_speedtest_upload_status", kBad}},
       {{"public_latency_status", kGood},
        {"public_speedtest_ping_status", kGood},
        {"public_dns_lookup_status", kGood},
        {"app_health_analysis/*/dns_lookup_status", kGood}},
       [](const Outcome& o) { return slowLinkFigures(o, 2); }},
      lossyLink("LossyLinkFivePercent", 5),
      lossyLink("LossyLinkThirtyPercent", 30),
      {5,
       "StateNetworkUnreachable",
       "Rede Estadual inalcançável",
       steps({"state-unreachable"}, {}, "2,5", 180s),
       "state_network",
       {{"estadual_connectivity_status", kUnreachable},
        {"rede_estadual_ping_status", kUnreachable},
        {"rede_estadual_dns_status", kUnreachable},
        {"estadual_velocimetro_result/error", "Rede Estadual Inacessível (teste ignorado)"}},
       {{"internet_ping_status", kGood}, {"internet_dns_status", kGood}, {"gateway_ping_status", kGood}},
       [](const Outcome& o) {
         EXPECT_TRUE(o.logged("INFO (velocimetro): Rede Estadual Inacessível. Ignorando teste.\n"));
         return std::string();
       },
       true},
      {6,
       "StateNetworkDropsPings",
       "Rede Estadual descarta pings e serve HTTP",
       steps({"divergence"}, {}, "2,5", 180s),
       "none",
       {{"estadual_divergency_status", "⚠️ Divergência"}, {"estadual_connectivity_status", "⚠️ Divergência"}},
       {{"internet_ping_status", kGood}, {"internet_dns_status", kGood}, {"gateway_ping_status", kGood}},
       [](const Outcome& o) {
         EXPECT_TRUE(networkHealth(o).at("EstadualDivergency").get<bool>());
         return std::string();
       },
       true},
      {7,
       "StateResolverDown",
       "um dos servidores DNS da Rede Estadual fora do ar",
       steps({"state-dns-one-down"}, {}, "2", 180s),
       "dns",
       {{"rede_estadual_dns_status", kWarn}},
       {{"internet_dns_status", kGood}, {"rede_estadual_ping_status", kGood}, {"internet_ping_status", kGood}},
       {},
       true},
      {7,
       "StateResolversDown",
       "os dois servidores DNS da Rede Estadual fora do ar",
       steps({"state-dns-down"}, {}, "2", 180s),
       "dns",
       // The machine's own resolvers are the state's: the status page's name is not found either.
       {{"rede_estadual_dns_status", kBad}, {"infra_status", kWarn}},
       {{"internet_dns_status", kGood}, {"rede_estadual_ping_status", kGood}, {"internet_ping_status", kGood}},
       {},
       true},
      {8,
       "ServicesSlow",
       "serviços da empresa respondem 3 s atrasados",
       steps({"services-slow"}, {}, "3", 60s),
       "company_services",
       {{"overall_status", kBad}},
       {{"app_health_analysis/*/dns_lookup_status", kGood},
        {"app_health_analysis/*/tcp_connection_status", kGood},
        {"app_health_analysis/*/tls_handshake_status", kGood},
        {"infra_status", kGood}},
       [](const Outcome& o) {
         std::int64_t slowest = 0;
         const std::string counted = companyAndReferences(o, [&](const json& endpoint, bool company) {
           const std::int64_t server = endpoint.at("ServerProcessing").get<std::int64_t>();
           if (company) {
             EXPECT_GE(server, 3'000'000'000) << endpoint.dump();
           } else {
             EXPECT_LT(server, 1'000'000'000) << endpoint.dump();
           }
           slowest = std::max(slowest, server);
         });
         return fmt::format("maior tempo de servidor medido {:.3f} s; injetado 3 s nos {}",
                            static_cast<double>(slowest) / 1e9, counted);
       }},
      {9,
       "ServicesFailing",
       "serviços da empresa respondem 503",
       steps({"services-failing"}, {}, "3,7", 180s),
       "company_services",
       {{"deep_health_status", kBad}, {"deep_health_analysis/*/overall_status", kBad}},
       // Any answer is an answer to the quick check, whatever its status.
       {{"app_health_analysis/*/overall_status", "200 OK"}, {"infra_status", kGood}},
       {},
       true},
      {9,
       "ServicesRefusing",
       "serviços da empresa recusam conexões",
       steps({"services-refusing"}, {}, "3", 60s),
       "company_services",
       {{"overall_status", kBad}},
       {{"infra_status", kGood}},
       [](const Outcome& o) {
         return "recusados os " + companyAndReferences(o, [](const json& endpoint, bool company) {
                  if (company) {
                    EXPECT_NE(endpoint.at("Error").get<std::string>().find("Couldn't connect to server"),
                              std::string::npos)
                        << endpoint.dump();
                    EXPECT_EQ(endpoint.at("FailureKind"), "refused") << endpoint.dump();
                  } else {
                    EXPECT_EQ(endpoint.at("StatusCode"), 200) << endpoint.dump();
                  }
                });
       }},
      {10,
       "StatusPageOutage",
       "a página de status informa uma interrupção",
       steps({"status-outage"}, {}, "3", 60s),
       "company_services",
       {{"infra_status", kBad}},
       {{"app_health_analysis/*/overall_status", "200 OK"}, {"app_health_analysis/*/ttfb_status", kGood}},
       {}},
      {11,
       "InternetUnreachable",
       "referências da internet inalcançáveis (borda e DNS públicos), Rede Estadual normal",
       steps({"internet-unreachable"}, {}, "2", 180s),
       "internet",
       {{"internet_ping_status", kBad}, {"internet_dns_status", kBad}},
       {{"rede_estadual_ping_status", kGood},
        {"rede_estadual_dns_status", kGood},
        {"estadual_connectivity_status", kReachable},
        {"gateway_ping_status", kGood}},
       {},
       true},
      {12,
       "VPNTunnel",
       "interface tun0 com IP do pool de VPN levando a rota padrão",
       steps({"healthy"}, {"--vpn-tunnel"}, "2", 180s),
       "none",
       {{"vpn_analysis/status", kWarn}, {"vpn_analysis/is_detected", "true"}, {"vpn_analysis/likelihood", "100"}},
       {{"rede_estadual_ping_status", kGood}, {"internet_ping_status", kGood}, {"internet_dns_status", kGood}},
       [](const Outcome& o) {
         // A default route with no gateway: the network step says so, and pings and lookups go on.
         EXPECT_TRUE(o.logged("ERRO DE EXECUÇÃO (nethealth): falha ao descobrir o gateway padrão: "));
         return fmt::format("fatores: {}", o.Report.at("analysis").at("vpn_analysis").at("factors").dump());
       },
       true},
      {13,
       "SpeedTestServerStorm",
       "servidor de velocidade da empresa ocupado (429 em toda tentativa)",
       steps({"speedtest-storm"}, {}, "4", 90s),
       "company_services",
       {{"public_download_status", kBad},
        {"public_upload_status", kBad},
        {"public_velocimetro_result/speed/DownloadMbps", "0"},
        {"public_velocimetro_result/speed/UploadMbps", "0"}},
       {{"public_latency_status", kGood}, {"infra_status", kGood}},
       [](const Outcome& o) {
         EXPECT_TRUE(o.logged("servidor continua ocupado após 4 tentativas (HTTP 429)"));
         EXPECT_TRUE(o.logged("Upload error: "));
         return std::string("taxas 0 com os textos de erro do servidor ocupado no log");
       }},
      {14,
       "CaptivePortal",
       "portal cativo: todo HTTP(S) redirecionado (302) para http://portal.hotel-wifi.example/login",
       steps({"captive-portal"}, {}, "3,4", 90s),
       "proxy_or_portal",
       // The speed test's requests meet the redirect too; the status page cannot be read.
       {{"public_download_status", kBad}, {"public_upload_status", kBad}, {"infra_status", kWarn}},
       // Any answer is an answer to the quick check, and the phases before it are quick.
       {{"app_health_analysis/*/overall_status", "200 OK"},
        {"app_health_analysis/*/dns_lookup_status", kGood},
        {"app_health_analysis/*/ttfb_status", kGood},
        {"public_dns_lookup_status", kGood}},
       [](const Outcome& o) {
         int redirected = 0;
         for (const json& endpoint : checkedEndpoints(o)) {
           EXPECT_EQ(endpoint.at("StatusCode"), 302) << endpoint.dump();
           EXPECT_EQ(endpoint.at("RedirectHost"), kPortalHost) << endpoint.dump();
           ++redirected;
         }
         return fmt::format(
             "{} serviços com StatusCode 302 e RedirectHost {}; injetado: todo pedido redirecionado "
             "a http://{}/login",
             redirected, kPortalHost, kPortalHost);
       }},
      {15,
       "DNSElsewhere",
       "resolvedor da rede local (192.0.2.53) dá aos nomes da empresa 192.0.2.80, onde nada responde",
       steps({"dns-elsewhere"}, {}, "2,3", 180s),
       "dns",
       {{"infra_status", kWarn}},
       // Asked directly, the state's and the public resolvers answer right and fast.
       {{"rede_estadual_dns_status", kGood},
        {"internet_dns_status", kGood},
        {"gateway_ping_status", kGood},
        {"rede_estadual_ping_status", kGood},
        {"internet_ping_status", kGood}},
       [](const Outcome& o) {
         int misdirected = 0;
         for (const json& query : networkHealth(o).at("DNSQueries")) {
           const bool local = query.at("Server") == kLocalResolver;
           const bool wrong = local && IsCompanyHost(query.at("Domain"));
           EXPECT_EQ(query.at("Addresses") == json::array({kMisdirectedAddress}), wrong) << query.dump();
           misdirected += wrong ? 1 : 0;
         }
         int companyStopped = 0;
         int internetAnswered = 0;
         for (const json& endpoint : checkedEndpoints(o)) {
           if (IsCompanyHost(HostOf(endpoint.at("URL")))) {
             EXPECT_EQ(endpoint.at("FailedPhase"), "tcp") << endpoint.dump();
             companyStopped += endpoint.at("FailedPhase") == "tcp" ? 1 : 0;
           } else {
             EXPECT_EQ(endpoint.at("StatusCode"), 200) << endpoint.dump();
             internetAnswered += endpoint.at("StatusCode") == 200 ? 1 : 0;
           }
         }
         EXPECT_EQ(networkHealth(o).at("SystemDNS").at("Servers"), json::array({kLocalResolver}));
         return fmt::format(
             "{} consultas da empresa ao resolvedor {} deram {}; {} serviços da empresa parados na fase tcp, "
             "{} da internet 200; injetado: {} para todo nome da empresa",
             misdirected, kLocalResolver, kMisdirectedAddress, companyStopped, internetAnswered, kMisdirectedAddress);
       },
       true},
      {16,
       "GatewaySilent",
       "o gateway descarta os pings a ele mesmo e encaminha todo o resto",
       steps({"healthy"}, {"--gateway-silent"}, "2", 180s),
       "none",
       {{"gateway_ping_status", kBad}},
       {{"rede_estadual_ping_status", kGood},
        {"internet_ping_status", kGood},
        {"rede_estadual_dns_status", kGood},
        {"internet_dns_status", kGood},
        {"estadual_connectivity_status", kReachable}},
       [](const Outcome& o) {
         EXPECT_EQ(networkHealth(o).at("GatewayPing").at("PacketLossPercent"), 100);
         for (const json& ping : networkHealth(o).at("TargetPings")) {
           EXPECT_EQ(ping.at("PacketLossPercent"), 0) << ping.dump();
         }
         return std::string("perda ao gateway 100 %, aos alvos 0 %; injetado: só os pings ao gateway descartados");
       },
       true},
      {17,
       "LargePacketsDropped",
       fmt::format("pacotes IP maiores que {} bytes descartados no enlace, nos dois sentidos", kLargestPassingPacket),
       steps({"healthy"}, {"--drop-larger-than", std::to_string(kLargestPassingPacket)}, "3,4", 150s),
       "local_network",
       {{"infra_status", kWarn}},
       {{"app_health_analysis/*/dns_lookup_status", kGood}},
       [](const Outcome& o) {
         const std::string speedTestError = o.Report.at("report").at("public_velocimetro_result").at("error");
         EXPECT_NE(speedTestError.find("Connection timed out"), std::string::npos) << speedTestError;
         return brokenTLSFigures(o, "Connection timed out");
       }},
      {18,
       "TLSIntercepted",
       "todo HTTPS respondido com certificado de uma autoridade que o cliente não conhece",
       steps({"tls-intercepted"}, {}, "3,4", 60s),
       "proxy_or_portal",
       {{"infra_status", kWarn},
        {"public_velocimetro_result/error",
         "Get \"https://api.kavrelo.example\": SSL certificate problem: unable to get local issuer certificate"}},
       {{"app_health_analysis/*/dns_lookup_status", kGood}},
       [](const Outcome& o) { return brokenTLSFigures(o, "SSL certificate problem"); }},
      {19,
       "DNSSlow",
       "os resolvedores da máquina (os da Rede Estadual) respondem 3 s atrasados",
       steps({"dns-slow"}, {}, "2,3", 180s),
       "dns",
       // The state's resolvers still answer, so their section warns; each lookup of the quick check is bad.
       {{"rede_estadual_dns_status", kWarn}, {"app_health_analysis/*/dns_lookup_status", kBad}},
       {{"internet_dns_status", kGood},
        {"rede_estadual_ping_status", kGood},
        {"internet_ping_status", kGood},
        {"app_health_analysis/*/overall_status", "200 OK"},
        {"app_health_analysis/*/tcp_connection_status", kGood}},
       [](const Outcome& o) {
         double slowestState = 0;
         double slowestPublic = 0;
         for (const json& query : networkHealth(o).at("DNSQueries")) {
           const double lookup = seconds(query.at("LookupTime"));
           const bool state = query.at("Server").get<std::string>().starts_with("10.");
           if (state) {
             EXPECT_GE(lookup, kSlowResolverSeconds) << query.dump();
             EXPECT_LT(lookup, kSlowResolverSeconds + 1.5) << query.dump();
           } else {
             EXPECT_LT(lookup, 1.0) << query.dump();
           }
           (state ? slowestState : slowestPublic) = std::max(state ? slowestState : slowestPublic, lookup);
         }
         double fastestEndpoint = 1e9;
         for (const json& endpoint : checkedEndpoints(o)) {
           fastestEndpoint = std::min(fastestEndpoint, seconds(endpoint.at("DNSLookup")));
         }
         EXPECT_GE(fastestEndpoint, kSlowResolverSeconds);
         return fmt::format(
             "consulta mais lenta aos resolvedores estaduais {:.3f} s, aos públicos {:.3f} s; resolução mais rápida "
             "da verificação rápida {:.3f} s; injetado {:.0f} s",
             slowestState, slowestPublic, fastestEndpoint, kSlowResolverSeconds);
       },
       true},
      {20,
       "DNSSilent",
       "o único resolvedor da máquina (192.0.2.53, da rede local) nunca responde",
       steps({"dns-silent"}, {}, "2,3", 180s),
       "dns",
       {{"app_health_analysis/*/overall_status", "DOWN"}, {"system_dns_status", kBad}, {"infra_status", kWarn}},
       {{"rede_estadual_dns_status", kGood},
        {"internet_dns_status", kGood},
        {"gateway_ping_status", kGood},
        {"rede_estadual_ping_status", kGood},
        {"internet_ping_status", kGood}},
       [](const Outcome& o) {
         for (const json& endpoint : checkedEndpoints(o)) {
           EXPECT_EQ(endpoint.at("FailedPhase"), "dns") << endpoint.dump();
         }
         int unanswered = 0;
         for (const json& query : networkHealth(o).at("DNSQueries")) {
           const bool local = query.at("Server") == kLocalResolver;
           EXPECT_EQ(query.at("Error").get<std::string>().empty(), !local) << query.dump();
           unanswered += local ? 1 : 0;
         }
         return fmt::format(
             "todos os serviços parados na fase dns; {} consultas ao resolvedor {} sem resposta, "
             "as diretas aos estaduais e públicos respondidas",
             unanswered, kLocalResolver);
       },
       true},
      {21,
       "ProxyOnly",
       fmt::format("só o proxy {}:{} (http_proxy e https_proxy) alcança o mundo; toda outra conexão TCP recusada",
                   kProxyHost, kProxyPort),
       steps({"healthy"}, {"--proxy-only"}, "3,4", 120s),
       "proxy_or_portal",
       {{"overall_status", kBad}, {"app_health_analysis/*/overall_status", "DOWN"}},
       // The status page is read through the environment's proxy.
       {{"infra_status", kGood}},
       [](const Outcome& o) {
         // Each service's name is found, and its connection is refused.
         int refused = 0;
         for (const json& endpoint : checkedEndpoints(o)) {
           EXPECT_EQ(endpoint.at("StatusCode"), 0) << endpoint.dump();
           EXPECT_EQ(endpoint.at("FailedPhase"), "tcp") << endpoint.dump();
           EXPECT_EQ(endpoint.at("FailureKind"), "refused") << endpoint.dump();
           refused += endpoint.at("FailureKind") == "refused" ? 1 : 0;
         }
         // The speed test's pre-test goes directly too, and is refused.
         const std::string speedTestError = o.Report.at("report").at("public_velocimetro_result").at("error");
         EXPECT_NE(speedTestError.find("Couldn't connect to server"), std::string::npos) << speedTestError;
         const json& proxy = o.Report.at("report").at("proxy");
         EXPECT_EQ(proxy.at("variables"), json::array({"http_proxy", "https_proxy"})) << proxy.dump();
         EXPECT_EQ(proxy.at("host"), kProxyHost) << proxy.dump();
         EXPECT_EQ(proxy.at("port"), kProxyPort) << proxy.dump();
         const json probe = proxy.value("probe", json::object());
         EXPECT_EQ(probe.value("status_code", 0), 200) << proxy.dump();
         EXPECT_EQ(o.countRequests("GET " + HostOf(probe.value("url", "")) + " / 200"), 1U);
         return fmt::format(
             "{} serviços recusados na fase tcp (FailureKind refused), o pré-teste do velocímetro também; sondagem de "
             "{} pelo proxy {}:{} respondeu HTTP {} em {:.3f} s; injetado: só o proxy aceita conexões TCP",
             refused, probe.value("url", ""), proxy.at("host").get<std::string>(), proxy.at("port").get<int>(),
             probe.value("status_code", 0), seconds(probe.value("total_time", json(0))));
       }},
      {22,
       "BufferbloatedLink",
       fmt::format("subida com fila funda: {} ms de atraso de ida e volta, {} Mbit/s, fila de {} ms na subida e {} ms "
                   "na descida, emissores TCP reno (que enchem a fila)",
                   2 * kBloatDelayMs, kBloatMbps, kBloatQueueMs, kDownlinkQueueMs),
       withPhases(steps({"healthy"},
                        {"--congestion", "reno", "--delay", std::to_string(kBloatDelayMs), "--rate",
                         std::to_string(kBloatMbps) + "mbit", "--queue",
                         fmt::format("{},{}", kBloatQueueMs, kDownlinkQueueMs)},
                        "4,6", 150s),
                  "2,8,8"),
       "local_network",
       {{"public_velocimetro_result/speed/under_load/status", kBad},
        {"public_speedtest_result/under_load/status", kBad}},
       {{"public_latency_status", kGood}, {"public_speedtest_ping_status", kGood}},
       bufferbloatFigures},
      {23,
       "LongLossyLink",
       fmt::format("enlace longo com perda: {} ms de ida e volta, {} % de perda em cada sentido, {} Mbit/s, emissores "
                   "TCP reno",
                   2 * kLossyDelayMs, kLossyPercent, kLossyMbps),
       withPhases(steps({"healthy"},
                        {"--congestion", "reno", "--delay", std::to_string(kLossyDelayMs), "--loss",
                         std::to_string(kLossyPercent), "--rate", std::to_string(kLossyMbps) + "mbit"},
                        "4,6", 150s),
                  "2,8,8"),
       "local_network",
       {{"public_download_status", kBad},
        {"public_upload_status", kBad},
        {"public_speedtest_download_status", kBad},
        {"public_speedtest_upload_status", kBad}},
       // A lossy link is no queue: the latency under load stays the idle one.
       {{"public_latency_status", kGood},
        {"public_speedtest_ping_status", kGood},
        {"public_velocimetro_result/speed/under_load/status", kGood},
        {"public_speedtest_result/under_load/status", kGood}},
       lossyLongLinkFigures,
       // Its transfers through the delay line would crowd the e2e batch's own link rows.
       true},
  };
  return rows;
}

// The value at a path of the report document, whatever its part: "report/..." or the analysis.
const json& verdictRoot(const Outcome& o, const std::string& path) {
  static const std::set<std::string> collected = {"estadual_velocimetro_result", "public_velocimetro_result",
                                                  "public_speedtest_result"};
  return collected.contains(path.substr(0, path.find('/'))) ? o.Report.at("report") : o.Report.at("analysis");
}

// Checks the verdicts, saved and printed; returns the "got" text of the matrix.
std::string checkVerdicts(const Outcome& o, const std::vector<Verdict>& verdicts) {
  std::string got;
  for (const Verdict& verdict : verdicts) {
    const std::set<std::string> saved = savedLabels(verdictRoot(o, verdict.Path), verdict.Path);
    EXPECT_EQ(saved, std::set<std::string>{verdict.Label}) << verdict.Path;
    std::string shown = joined(saved);
    if (auto place = printedVerdicts().find(verdict.Path); place != printedVerdicts().end()) {
      const std::string line = printedLine(o.Process.Stdout, place->second);
      const bool printedSame = line.ends_with(verdict.Label) || line.find(verdict.Label + " (") != std::string::npos;
      EXPECT_TRUE(printedSame) << verdict.Path << ": " << line;
      if (!printedSame) shown += " (impresso: " + line + ")";
    }
    got += fmt::format("{}`{}` {}", got.empty() ? "" : "<br>", verdict.Path, shown);
  }
  return got;
}

std::string expectedText(const std::vector<Verdict>& verdicts) {
  std::string text;
  for (const Verdict& verdict : verdicts) {
    text += fmt::format("{}`{}` {}", text.empty() ? "" : "<br>", verdict.Path, verdict.Label);
  }
  return text.empty() ? "—" : text;
}

class FaultMatrixTest : public ::testing::TestWithParam<FaultRow> {
 protected:
  quorvane::testing::TempDir workDir_;
};

TEST_P(FaultMatrixTest, VerdictsNameTheCulprit) {
  const FaultRow& row = GetParam();
  const char* matrixDir = std::getenv("QV_FAULTS_DIR");
  if (row.Long && matrixDir == nullptr) GTEST_SKIP() << "linha longa: só em make faults";
  std::string skipReason;
  const Outcome o = RunInSandbox(row.Run, workDir_.Path(), skipReason);
  if (!skipReason.empty()) GTEST_SKIP() << skipReason;
  EXPECT_TRUE(SawOnlyTheSandboxLink(o)) << o.Process.Stderr;
  EXPECT_EQ(o.Process.ExitStatus, 0) << o.Process.Stderr;
  ASSERT_TRUE(o.Report.is_object()) << o.Process.Stdout << o.Process.Stderr;

  const json diagnosis = o.Report.at("analysis").value("diagnosis", json::object());
  const std::string diagnosed = diagnosis.value("culprit", "(ausente)");
  EXPECT_EQ(diagnosed, row.Diagnosed) << diagnosis.dump(2);
  EXPECT_NE(o.Process.Stdout.find("DIAGNÓSTICO"), std::string::npos) << "the diagnosis is printed";
  const std::string culprit = checkVerdicts(o, row.Culprit);
  const std::string clean = checkVerdicts(o, row.Clean);
  const std::string figures = row.Figures ? row.Figures(o) : "";
  if (matrixDir == nullptr) return;
  std::ofstream(std::filesystem::path(matrixDir) / fmt::format("{:02d}-{}.md", row.Number, row.Name))
      << fmt::format("| {} | {} | {} | `{}` | `{}` ({} %) | {} | {} | {} | {} | {} | {} |\n", row.Number, row.Fault,
                     row.Run.ClientArgs.front(), row.Diagnosed, diagnosed, diagnosis.value("confidence", 0),
                     expectedText(row.Culprit), culprit.empty() ? "—" : culprit, expectedText(row.Clean), clean,
                     figures.empty() ? "—" : figures, ::testing::Test::HasFailure() ? "❌" : "✅");
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(faultRows()),
                         [](const auto& paramInfo) { return paramInfo.param.Name; });

}  // namespace
}  // namespace quorvane::e2e
