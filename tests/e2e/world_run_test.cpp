// Whole runs of the real client with its built-in catalogue inside the sandbox network
// (tests/world/sandbox.sh): nothing leaves the machine. Each row is one world and what a
// run in it must leave behind: exit status, the text on stdout, the report file, the
// reports the central server received and the requests the world answered.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "e2e/sandbox_run.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::e2e {
namespace {

using nlohmann::json;

constexpr const char* kStatusPageRequest = "GET status.kavrelo.example /api/status ";
const std::vector<std::string> kStepIDs = {
    "preflight",        "sysmetrics", "nethealth", "apphealth", "velocimetro_internet", "velocimetro_estadual",
    "public_speedtest", "deephealth"};
const std::vector<std::string> kFullRunCaptures = {"start", "nethealth", "apphealth", "deephealth", "end"};
// Runs of step 3 only: no 100-packet pings, no thirty hits per service.
const std::vector<std::string> kQuickRunCaptures = {"start", "apphealth", "end"};
// What the status page of the outage scenario keeps: the unhealthy branch only.
constexpr const char* kOutageIssues =
    R"([{"children":[{"message":"","name":"Processo Eletrônico","status":"disaster"}],)"
    R"("message":"","name":"Portal de Sistemas","status":"disaster"}])";
// Runs of steps 2 and 5 only: the state network's reachability and what step 5 makes of it.
const std::vector<std::string> kNetworkRunCaptures = {"start", "nethealth", "end"};
// Runs of steps that capture no page of their own (1, 4, 6).
const std::vector<std::string> kBareRunCaptures = {"start", "end"};
// What the status page of the degraded scenario keeps: the firewall under strain.
constexpr const char* kDegradedIssues = R"([{"children":[{"message":"","name":"Firewall","status":"high"}],)"
                                        R"("message":"","name":"Rede Estadual","status":"Normal"}])";

struct WorldRun {
  std::string Name;
  SandboxRun Run;
  std::function<void(const Outcome&)> Check;
};

std::ostream& operator<<(std::ostream& out, const WorldRun& run) { return out << run.Name; }

// Every diagnosis: a normal end, the report file, all eight steps timed and logged in order,
// and the status page captured at the start, before those of steps 2, 3 and 7 that ran, and at the end.
// A status page out of reach leaves its captures in the report but no request at the world.
void expectRun(const Outcome& o, const std::vector<std::string>& expectedCaptures = kFullRunCaptures,
               bool statusPageReached = true) {
  EXPECT_EQ(o.Process.ExitStatus, 0) << o.Process.Stderr;
  ASSERT_TRUE(o.Report.is_object()) << "no readable report file\n" << o.Process.Stdout << "\n" << o.Process.Stderr;
  EXPECT_TRUE(std::regex_search(o.Process.Stdout,
                                std::regex("✅ Diagnóstico Concluído! Tempo Total de Execução: \\d+\\.\\d\\ds\n")))
      << o.Process.Stdout;
  const json& report = o.Report.at("report");
  for (const auto& step : kStepIDs) EXPECT_TRUE(report.at("step_timings_ms").contains(step)) << step;
  std::vector<std::string> logged;
  for (const auto& step : report.at("execution_log").at("steps")) logged.push_back(step.at("name"));
  EXPECT_EQ(logged, kStepIDs);
  std::vector<std::string> captures;
  for (const auto& snapshot : o.Report.at("status_page")) captures.push_back(snapshot.at("step_id"));
  EXPECT_EQ(captures, expectedCaptures);
  EXPECT_EQ(o.countRequests(kStatusPageRequest), statusPageReached ? expectedCaptures.size() : 0u);
}

// Every capture of the run saw the same page.
void expectSnapshots(const Outcome& o, const std::string& globalState, const std::string& error,
                     const std::string& issues) {
  for (const auto& snapshot : o.Report.at("status_page")) {
    SCOPED_TRACE(snapshot.at("step_id").get<std::string>());
    EXPECT_EQ(snapshot.at("global_state"), globalState);
    EXPECT_EQ(snapshot.value("error", ""), error);
    EXPECT_EQ(snapshot.at("issues").dump(), issues);
  }
}

// The run's report reached the central server once and its answer was shown.
void expectUploadedOnce(const Outcome& o) {
  ASSERT_EQ(o.Uploaded.size(), 1u);
  EXPECT_EQ(o.Uploaded[0].at("report").at("id"), o.Report.at("report").at("id"));
  EXPECT_NE(o.Process.Stdout.find("\n✅ Relatório recebido\n"), std::string::npos) << o.Process.Stdout;
}

// Step 2 as the default catalogue runs it. Off the state network the pre-test fails, so only the
// edge address and 8.8.8.8 are pinged and traced and the internal resolvers are not asked; the
// client's own resolvers are asked for every domain unless they are servers already asked.
void expectNetworkStep(const Outcome& o, bool stateReachable, const std::vector<std::string>& systemResolvers) {
  const bool infoLogged = o.Process.Stderr.find(
                              "INFO (nethealth): Pré-teste de conectividade Rede Estadual falhou (100% de perda). "
                              "Ignorando testes para Rede Estadual.\n") != std::string::npos;
  EXPECT_EQ(infoLogged, !stateReachable) << o.Process.Stderr;
  const json& report = o.Report.at("report");
  const json& net = report.at("network_health");
  for (const auto& step : report.at("execution_log").at("steps")) {
    if (step.at("name") == "nethealth") {
      EXPECT_TRUE(step.at("success").get<bool>()) << step.dump();
    }
  }
  EXPECT_EQ(net.at("PingCmd"), "ping -c 100 -i 0.4");
  EXPECT_EQ(net.at("TracerouteCmd"), "traceroute -w 1 -q 3 -n -m 20");
  EXPECT_EQ(net.at("TracerouteMode"), "sequential");
  EXPECT_EQ(net.at("SystemDNS").at("Servers"), json(systemResolvers));
  EXPECT_EQ(net.at("GatewayPing").at("Target"), "192.168.77.1");
  EXPECT_EQ(net.at("GatewayPing").at("PacketsRecv"), 100);

  std::vector<std::string> pingTargets = {"198.18.0.10", "8.8.8.8"};
  std::vector<std::string> traceTargets = pingTargets;
  if (stateReachable) {
    pingTargets = {"10.1.1.1", "10.1.1.2", "10.1.1.40", "10.1.19.157", "198.18.0.10", "8.8.8.8"};
    traceTargets = {"10.1.1.2", "10.1.1.40", "10.1.19.157", "198.18.0.10", "8.8.8.8"};
  }
  std::vector<std::string> pinged;
  for (const auto& ping : net.at("TargetPings")) {
    pinged.push_back(ping.at("Target"));
    EXPECT_EQ(ping.at("PacketsSent"), 100) << ping.dump();
    EXPECT_EQ(ping.at("PacketLossPercent"), 0) << ping.dump();
  }
  std::sort(pinged.begin(), pinged.end());
  EXPECT_EQ(pinged, pingTargets);
  std::vector<std::string> traced;
  for (const auto& [target, hops] : net.at("Traceroutes").items()) {
    traced.push_back(target);
    // Every address is one hop away in the sandbox: the first hop is the target itself.
    ASSERT_FALSE(hops.empty()) << target;
    EXPECT_EQ(hops[0].at("Address"), target) << hops.dump();
    EXPECT_TRUE(hops[0].at("Success").get<bool>()) << hops.dump();
  }
  std::sort(traceTargets.begin(), traceTargets.end());
  EXPECT_EQ(traced, traceTargets);

  const std::vector<std::string> publicServers = {"8.8.8.8", "1.1.1.1"};
  const std::vector<std::string> internalServers = {"10.1.1.2", "10.1.1.100"};
  const std::vector<std::string> publicDomains = {"caixaentrada.sistemas.estado.example", "www.google.com",
                                                  "www.sistemas.estado.example"};
  std::vector<std::string> allDomains = publicDomains;
  allDomains.push_back("www.sistemas.intra.estado.example");
  std::vector<std::string> expected;
  auto ask = [&](const std::vector<std::string>& domains, const std::string& server) {
    for (const auto& domain : domains) expected.push_back(domain + "@" + server);
  };
  for (const auto& server : publicServers) ask(publicDomains, server);
  if (stateReachable) {
    for (const auto& server : internalServers) ask(allDomains, server);
  }
  auto among = [](const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  for (const auto& server : systemResolvers) {
    if (among(publicServers, server) || (stateReachable && among(internalServers, server))) continue;
    ask(allDomains, server);
  }
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> asked;
  for (const auto& query : net.at("DNSQueries")) {
    asked.push_back(query.at("Domain").get<std::string>() + "@" + query.at("Server").get<std::string>());
    EXPECT_EQ(query.at("Error"), "") << query.dump();
    EXPECT_FALSE(query.at("Addresses").empty()) << query.dump();
  }
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, expected);
}

// Steps 1 and 3 to 7 in a healthy world: every collector filled its record, the analysis judged
// it, and the printed report shows the run's identifiers.
void expectEveryCollector(const Outcome& o) {
  const json& report = o.Report.at("report");
  EXPECT_EQ(report.at("execution_score"), "8/8");

  const json& metrics = report.at("system_metrics");
  EXPECT_EQ(metrics.at("OS"), "linux");
  EXPECT_GT(metrics.at("CPULogicalCores").get<int>(), 0);
  EXPECT_GT(metrics.at("TotalMemoryGB").get<double>(), 0);

  const json& endpoints = report.at("application_health");
  EXPECT_EQ(endpoints.size(), 25u);
  for (const auto& endpoint : endpoints) {
    EXPECT_EQ(endpoint.at("Status"), endpoint.at("IsSanityCheck").get<bool>() ? "DOWN" : "200 OK") << endpoint.dump();
  }

  // The link is limited to 100 Mbit/s by the sandbox.
  for (const char* step : {"public_velocimetro_result", "estadual_velocimetro_result"}) {
    const json& result = report.at(step);
    SCOPED_TRACE(step);
    EXPECT_FALSE(result.contains("error")) << result.dump();
    EXPECT_GT(result.at("trace").at("TotalDuration").get<std::int64_t>(), 0);
    EXPECT_EQ(result.at("speed").at("PacketLossPercent"), 0);
    EXPECT_GT(result.at("speed").at("DownloadMbps").get<double>(), 10);
    EXPECT_GT(result.at("speed").at("UploadMbps").get<double>(), 10);
    EXPECT_EQ(result.at("speed").at("network_metadata").at("detected_ip"), "192.168.77.2");
  }
  const json& ookla = report.at("public_speedtest_result");
  EXPECT_FALSE(ookla.contains("error")) << ookla.dump();
  EXPECT_FALSE(ookla.at("server_name").get<std::string>().empty());
  EXPECT_GT(ookla.at("download_mbps").get<double>(), 10);
  EXPECT_GT(ookla.at("upload_mbps").get<double>(), 10);

  const json& deep = report.at("deep_health_results");
  EXPECT_EQ(deep.size(), 9u);
  for (const auto& endpoint : deep) {
    EXPECT_EQ(endpoint.at("hits").size(), 30u) << endpoint.at("url");
    for (const auto& hit : endpoint.at("hits")) EXPECT_TRUE(hit.at("is_up").get<bool>()) << hit.dump();
  }

  const json& analysis = o.Report.at("analysis");
  EXPECT_EQ(analysis.at("infra_status"), "✅ Bom");
  EXPECT_EQ(analysis.at("deep_health_status"), "✅ Bom");
  EXPECT_EQ(analysis.at("estadual_connectivity_status"), "✅ Acessível");
  EXPECT_FALSE(analysis.at("overall_status").get<std::string>().empty());

  const std::string id = report.at("id");
  EXPECT_NE(o.Process.Stdout.find("\nID do Teste    : " + id + "\n"), std::string::npos) << o.Process.Stdout;
  EXPECT_NE(o.Process.Stdout.find("\nStatus Geral   : " + analysis.at("overall_status").get<std::string>() + "\n"),
            std::string::npos);
  EXPECT_EQ(o.Process.Stdout.find("Não disponível. Solicite Importação Manual."), std::string::npos)
      << "the locator the server gave is printed";
  // The report ends with its footer's rule and a line feed, and the client adds one more.
  EXPECT_TRUE(
      o.Process.Stdout.ends_with("==========================================================================\n\n"));
}

// A step whose collector failed: its log entry, the run's log and the report's list of failures.
void expectStepFailed(const Outcome& o, const std::string& step, const std::string& error) {
  for (const auto& entry : o.Report.at("report").at("execution_log").at("steps")) {
    if (entry.at("name") != step) continue;
    EXPECT_FALSE(entry.at("success").get<bool>()) << entry.dump();
    EXPECT_EQ(entry.value("error", ""), error);
  }
  EXPECT_TRUE(o.logged("ERRO DE EXECUÇÃO (" + step + "): " + error + "\n")) << o.Process.Stderr;
  EXPECT_TRUE(o.printed("  ❌ Módulo '" + step + "': " + error + "\n")) << o.Process.Stdout;
}

// Step 6 against a public speed-test service that cannot be used: the step fails with the
// reason, and its figures stay at zero rather than pretend to a measurement.
WorldRun publicSpeedtestFails(std::string name, std::string scenario, std::string error) {
  return {std::move(name),
          {{std::move(scenario)}, {}, {"--steps=6", "--no-wait"}, std::chrono::seconds(60)},
          [error](const Outcome& o) {
            expectRun(o, kBareRunCaptures);
            expectStepFailed(o, "public_speedtest", error);
            const json& result = o.Report.at("report").at("public_speedtest_result");
            EXPECT_EQ(result.at("server_name"), "");
            EXPECT_EQ(result.at("download_mbps"), 0);
            EXPECT_EQ(result.at("upload_mbps"), 0);
          }};
}

const std::vector<WorldRun>& worldRuns() {
  static const std::vector<WorldRun> runs = {
      {"HealthyWorld",
       {{"healthy"}, {}, {"--no-wait"}, std::chrono::seconds(420)},
       [](const Outcome& o) {
         expectRun(o);
         expectNetworkStep(o, true, {"10.1.1.2", "10.1.1.100"});
         expectEveryCollector(o);
         // Pings and lookups run side by side: about one gateway ping and one target ping of
         // 100 packets (2 x 40 s), far from the seven pings in a row a sequential run would take.
         EXPECT_LT(o.Report.at("report").at("step_timings_ms").at("nethealth").get<std::int64_t>(), 110000);
         expectSnapshots(o, "operational", "", "[]");
         EXPECT_EQ(o.countRequests(kStatusPageRequest + std::string("200")), kFullRunCaptures.size());
         EXPECT_EQ(o.countRequests("GET api.kavrelo.example /version 200"), 1u);
         EXPECT_NE(o.Process.Stderr.find("INFO: A aplicação já está na versão mais recente."), std::string::npos);
         expectUploadedOnce(o);
       }},
      {"UploadRejected",
       {{"upload-rejected"},
        {},
        {"--upload-report=" QV_FIXTURES_DIR "/report/analyzed_report.json"},
        std::chrono::seconds(30)},
       [](const Outcome& o) {
         EXPECT_EQ(o.Process.ExitStatus, 1);
         EXPECT_EQ(o.Uploaded.size(), 4u);
         EXPECT_EQ(o.countRequests("POST api.kavrelo.example /report 400"), 4u);
         EXPECT_NE(o.Process.Stderr.find("❌ ERRO: Falha ao enviar o relatório: falha após 4 tentativas. Último erro: "
                                         "envio rejeitado (400): Relatório inválido\n"),
                   std::string::npos)
             << o.Process.Stderr;
       }},
      {"UploadOnlyMode",
       {{"healthy"}, {}, {"--upload-report=" QV_FIXTURES_DIR "/report/analyzed_report.json"}, std::chrono::seconds(30)},
       [](const Outcome& o) {
         EXPECT_EQ(o.Process.ExitStatus, 0) << o.Process.Stderr;
         ASSERT_EQ(o.Uploaded.size(), 1u);
         EXPECT_EQ(o.Uploaded[0].at("report").at("id"), "0123456789abcdef0123456789abcdef");
         EXPECT_TRUE(o.Process.Stdout.ends_with("✅ Relatório recebido\n")) << o.Process.Stdout;
         EXPECT_TRUE(o.Report.is_null());  // nothing else runs
       }},
      {"MandatoryUpdate",
       {{"update-mandatory"}, {}, {"--no-wait"}, std::chrono::seconds(30), true},
       [](const Outcome& o) {
         EXPECT_EQ(o.Process.ExitStatus, 0) << o.Process.Stderr;
         EXPECT_NE(
             o.Process.Stdout.find("Atualização concluída com sucesso! Por favor, execute o programa novamente.\n"),
             std::string::npos)
             << o.Process.Stdout;
         EXPECT_EQ(o.countRequests("GET api.kavrelo.example /download/quorvane-cli-linux-amd64 200"), 1u);
         EXPECT_EQ(o.countRequests("GET api.kavrelo.example /download/quorvane-cli-linux-amd64.sha256 200"), 1u);
         EXPECT_TRUE(o.Report.is_null());  // no diagnosis after an update
         EXPECT_TRUE(o.Uploaded.empty());
         // The executable that ran is now the one the server offered.
         EXPECT_NE(o.Executable.find("Quorvane Cliente 9.9.9 (sandbox)"), std::string::npos);
       }},
      {"StatusPageInOutage",
       {{"status-outage"}, {}, {"--steps=3", "--no-wait"}, std::chrono::seconds(60)},
       [](const Outcome& o) {
         expectRun(o, kQuickRunCaptures);
         expectSnapshots(o, "outage", "", kOutageIssues);
       }},
      {"StatusPageThenEndlessData",
       {{"status-endless"}, {}, {"--steps=3", "--no-wait"}, std::chrono::seconds(60)},
       [](const Outcome& o) {
         // Each capture takes the page and leaves the endless rest unread.
         expectRun(o, kQuickRunCaptures);
         expectSnapshots(o, "outage", "", kOutageIssues);
       }},
      {"ServicesStallAfterTheirHeaders",
       {{"services-stalled"}, {}, {"--steps=3", "--no-wait"}, std::chrono::seconds(120)},
       [](const Outcome& o) {
         expectRun(o, kQuickRunCaptures);
         // Whole headers are an answer: a body cut by the time limit still counts as one, with its
         // transfer timed up to the limit. Every service is checked at once, so the step lasts one limit.
         // The stall strikes the company's services; the internet's reference sites answer whole.
         std::size_t stalled = 0;
         for (const auto& endpoint : o.Report.at("report").at("application_health")) {
           if (endpoint.at("IsSanityCheck").get<bool>()) continue;
           const bool company = IsCompanyHost(HostOf(endpoint.at("URL").get<std::string>()));
           EXPECT_EQ(endpoint.at("Status"), "200 OK") << endpoint.dump();
           EXPECT_EQ(endpoint.at("Error"), "") << endpoint.dump();
           const std::int64_t transfer = endpoint.at("ContentTransfer").get<std::int64_t>();
           if (company) {
             EXPECT_GT(transfer, 14'000'000'000) << endpoint.dump();
             ++stalled;
           } else {
             EXPECT_LT(transfer, 5'000'000'000) << endpoint.dump();
           }
         }
         EXPECT_GE(stalled, 19u) << o.Report.at("report").at("application_health").dump(1);
         EXPECT_LT(o.Report.at("report").at("step_timings_ms").at("apphealth").get<std::int64_t>(), 25000);
       }},
      {"StatusPageDown",
       {{"status-down"}, {}, {"--steps=3", "--no-wait"}, std::chrono::seconds(60)},
       [](const Outcome& o) {
         expectRun(o, kQuickRunCaptures);
         expectSnapshots(o, "unreachable", "status page retornou HTTP 503", "[]");
         EXPECT_EQ(o.countRequests(kStatusPageRequest + std::string("503")), kQuickRunCaptures.size());
       }},
      {"StatusPageDegraded",
       {{"status-degraded"}, {}, {"--steps=3", "--no-wait"}, std::chrono::seconds(60)},
       [](const Outcome& o) {
         expectRun(o, kQuickRunCaptures);
         expectSnapshots(o, "degraded", "", kDegradedIssues);
         EXPECT_EQ(o.Report.at("analysis").at("infra_status"), "⚠️ Atenção");
         EXPECT_TRUE(o.printed("    📂 Rede Estadual (Normal)\n      ❌ Firewall (high)\n")) << o.Process.Stdout;
       }},
      {"StatusPageUnreachable",
       {{"status-unreachable"}, {}, {"--steps=3", "--no-wait"}, std::chrono::seconds(60)},
       [](const Outcome& o) {
         // Each capture waits out its own connection limit, and the run goes on after it.
         expectRun(o, kQuickRunCaptures, false);
         for (const auto& snapshot : o.Report.at("status_page")) {
           EXPECT_EQ(snapshot.at("global_state"), "unreachable");
           EXPECT_TRUE(snapshot.at("error").get<std::string>().starts_with(
               R"(falha de conexão: Get "https://status.kavrelo.example/api/status": )"))
               << snapshot.dump();
         }
         EXPECT_EQ(o.Report.at("analysis").at("infra_status"), "⚠️ Atenção");
         EXPECT_TRUE(o.printed("    ❌ Erro de Coleta: falha de conexão: ")) << o.Process.Stdout;
       }},
      {"SpeedTestServerBusyOnce",
       {{"speedtest-busy"}, {}, {"--steps=4", "--no-wait"}, std::chrono::seconds(90)},
       [](const Outcome& o) {
         // One 429 for each kind of request: each is retried once, and the figures are whole.
         expectRun(o, kBareRunCaptures);
         for (const char* request : {"GET api.kavrelo.example /api/v1/whatsmyip ",
                                     "GET api.kavrelo.example /api/v1/speedtest?phase=download ",
                                     "POST api.kavrelo.example /api/v1/speedtest?phase=upload "}) {
           EXPECT_EQ(o.countRequests(request + std::string("429")), 1u) << request;
           EXPECT_EQ(o.countRequests(request + std::string("200")), 1u) << request;
         }
         const json& speed = o.Report.at("report").at("public_velocimetro_result").at("speed");
         EXPECT_GT(speed.at("DownloadMbps").get<double>(), 10);
         EXPECT_GT(speed.at("UploadMbps").get<double>(), 10);
         EXPECT_EQ(speed.at("network_metadata").at("detected_ip"), "192.168.77.2");
         EXPECT_TRUE(o.logged("WARN (velocimetro): Recebido HTTP 429. Aguardando ")) << o.Process.Stderr;
       }},
      {"SpeedTestServerStorm",
       {{"speedtest-storm"}, {}, {"--steps=4", "--no-wait"}, std::chrono::seconds(90)},
       [](const Outcome& o) {
         // Every attempt refused: no address, no rate, and the report says so rather than guess.
         expectRun(o, kBareRunCaptures);
         EXPECT_EQ(o.countRequests("GET api.kavrelo.example /api/v1/whatsmyip 429"), 4u);
         EXPECT_EQ(o.countRequests("GET api.kavrelo.example /api/v1/speedtest?phase=download 200"), 0u);
         EXPECT_EQ(o.countRequests("POST api.kavrelo.example /api/v1/speedtest?phase=upload 200"), 0u);
         const json& speed = o.Report.at("report").at("public_velocimetro_result").at("speed");
         EXPECT_EQ(speed.at("DownloadMbps"), 0);
         EXPECT_EQ(speed.at("UploadMbps"), 0);
         EXPECT_EQ(speed.at("network_metadata").at("detected_ip"), "");
         EXPECT_TRUE(
             o.logged("WARN (velocimetro): Falha ao detectar IP (https://api.kavrelo.example/api/v1/whatsmyip): "
                      "servidor continua ocupado após 4 tentativas (HTTP 429)\n"))
             << o.Process.Stderr;
         EXPECT_TRUE(o.logged("Upload error: ")) << o.Process.Stderr;
         EXPECT_EQ(o.Report.at("analysis").at("public_download_status"), "❌ Ruim");
         // Each phase's reason names the refusal, whether its time or its four attempts ran out first.
         const std::string refused =
             "(context deadline exceeded \\(última resposta HTTP 429\\)|"
             "servidor continua ocupado após 4 tentativas \\(HTTP 429\\))";
         EXPECT_TRUE(std::regex_search(o.Process.Stdout, std::regex("  ├─ Download      :     0.00 Mbps ❌ Ruim\n"
                                                                    "  │    └─ Motivo: " +
                                                                    refused +
                                                                    "\n"
                                                                    "  └─ Upload        :     0.00 Mbps ❌ Ruim\n"
                                                                    "       └─ Motivo: " +
                                                                    refused + "\n")))
             << o.Process.Stdout;
       }},
      {"ServicesSlow",
       {{"services-slow"}, {}, {"--steps=3", "--no-wait"}, std::chrono::seconds(60)},
       [](const Outcome& o) {
         // Every company service answers 3 s late: the wait is the server's, graded on its time to
         // first byte; the internet's reference sites answer at once.
         expectRun(o, kQuickRunCaptures);
         for (const auto& endpoint : o.Report.at("analysis").at("app_health_analysis")) {
           if (endpoint.at("overall_status") == "DOWN") continue;  // the sanity check
           const bool company = IsCompanyHost(HostOf(endpoint.at("url").get<std::string>()));
           const std::int64_t server = endpoint.at("raw_server_processing").get<std::int64_t>();
           EXPECT_EQ(server >= 3'000'000'000, company) << endpoint.dump();
           EXPECT_EQ(endpoint.at("ttfb_status"), company ? "❌ Ruim" : "✅ Bom") << endpoint.dump();
           EXPECT_EQ(endpoint.at("dns_lookup_status"), "✅ Bom") << endpoint.dump();
         }
         EXPECT_LT(o.Report.at("report").at("step_timings_ms").at("apphealth").get<std::int64_t>(), 10000);
       }},
      {"ServicesFailing",
       {{"services-failing"}, {}, {"--steps=3,7", "--no-wait"}, std::chrono::seconds(180)},
       [](const Outcome& o) {
         expectRun(o, {"start", "apphealth", "deephealth", "end"});
         // The quick check counts any answer; the inspection records every 503 and grades it down.
         for (const auto& endpoint : o.Report.at("report").at("application_health")) {
           EXPECT_EQ(endpoint.at("Status"), endpoint.at("IsSanityCheck").get<bool>() ? "DOWN" : "200 OK");
         }
         const json& deep = o.Report.at("report").at("deep_health_results");
         EXPECT_EQ(deep.size(), 9u);
         for (const auto& endpoint : deep) {
           EXPECT_EQ(endpoint.at("hits").size(), 30u);
           for (const auto& hit : endpoint.at("hits")) {
             EXPECT_EQ(hit.at("status_code"), 503);
             EXPECT_FALSE(hit.at("is_up").get<bool>());
             EXPECT_EQ(hit.at("error"), "status code inesperado: 503");
           }
           EXPECT_TRUE(
               o.printed("  [AVISO] " + endpoint.at("url").get<std::string>() + ": 30x status code inesperado: 503\n"))
               << o.Process.Stdout;
         }
         EXPECT_EQ(o.Report.at("analysis").at("deep_health_status"), "❌ Ruim");
         EXPECT_TRUE(o.printed("\nStatus Geral   : ❌ Ruim\n")) << o.Process.Stdout;
       }},
      publicSpeedtestFails(
          "PublicSpeedTestFailing", "ookla-failing",
          R"(falha ao buscar lista de servidores: GET "https://www.speedtest.net/api/js/servers?engine=js&limit=10": )"
          "status HTTP 500"),
      publicSpeedtestFails("PublicSpeedTestWithoutServers", "ookla-empty",
                           "falha ao buscar lista de servidores: nenhum servidor na lista do serviço"),
      // Answers 3 s late: two probes per server cannot fit the choice's 4 s.
      publicSpeedtestFails("PublicSpeedTestSlow", "ookla-slow",
                           "não foi possível encontrar um servidor de teste: nenhum servidor respondeu ao teste de "
                           "latência"),
      {"UploadServerBusy",
       {{"upload-busy"},
        {},
        {"--upload-report=" QV_FIXTURES_DIR "/report/analyzed_report.json"},
        std::chrono::seconds(60)},
       [](const Outcome& o) {
         // 503 is worth retrying: four attempts, the waits between them logged, then the last error.
         EXPECT_EQ(o.Process.ExitStatus, 1);
         EXPECT_EQ(o.countRequests("POST api.kavrelo.example /report 503"), 4u);
         for (int attempt = 1; attempt <= 3; ++attempt) {
           EXPECT_TRUE(
               o.logged(fmt::format("AVISO: Falha no envio (Tentativa {}/4): servidor ocupado ou instável "
                                    "(503): Servidor em manutenção. Retentando em {}s...\n",
                                    attempt, 1 << (attempt - 1))))
               << o.Process.Stderr;
         }
         EXPECT_TRUE(
             o.logged("❌ ERRO: Falha ao enviar o relatório: falha após 4 tentativas. Último erro: servidor "
                      "ocupado ou instável (503): Servidor em manutenção\n"))
             << o.Process.Stderr;
       }},
      {"OptionalUpdate",
       {{"update-optional"}, {}, {"--steps=1", "--no-wait"}, std::chrono::seconds(60)},
       [](const Outcome& o) {
         // Offered, not forced: the notice, no download, and the diagnosis runs with this executable.
         expectRun(o, kBareRunCaptures);
         EXPECT_TRUE(
             o.logged("AVISO: Uma nova versão opcional (9.9.9) está disponível. Use a flag --force-update "
                      "para atualizar.\n"))
             << o.Process.Stderr;
         EXPECT_EQ(o.countRequests("GET api.kavrelo.example /download/"), 0u);
         EXPECT_GT(o.Report.at("report").at("system_metrics").at("CPULogicalCores").get<int>(), 0);
       }},
      {"StateNetworkUnreachable",
       {{"state-unreachable"}, {}, {"--steps=2,5", "--no-wait"}, std::chrono::seconds(180)},
       [](const Outcome& o) {
         expectRun(o, kNetworkRunCaptures);
         expectNetworkStep(o, false, {"8.8.8.8", "1.1.1.1"});
         const json& report = o.Report.at("report");
         EXPECT_FALSE(report.at("network_health").at("EstadualDivergency").get<bool>());
         EXPECT_NE(o.Process.Stderr.find("INFO (velocimetro): Rede Estadual Inacessível. Ignorando teste.\n"),
                   std::string::npos);
         EXPECT_EQ(report.at("estadual_velocimetro_result").at("error"), "Rede Estadual Inacessível (teste ignorado)");
         EXPECT_EQ(o.Report.at("analysis").at("estadual_connectivity_status"), "⚪️ Inacessível");
       }},
      {"StateNetworkDropsPings",
       {{"divergence"}, {}, {"--steps=2,5", "--no-wait"}, std::chrono::seconds(180)},
       [](const Outcome& o) {
         expectRun(o, kNetworkRunCaptures);
         // Pings to the state network are dropped while its resolvers, named by the client's
         // resolv.conf, still answer: they are asked as system resolvers.
         expectNetworkStep(o, false, {"10.1.1.2", "10.1.1.100"});
         // Its speed-test server still answers over HTTP: the divergence is noted and step 5 runs.
         const json& report = o.Report.at("report");
         EXPECT_TRUE(report.at("network_health").at("EstadualDivergency").get<bool>());
         EXPECT_EQ(o.Report.at("analysis").at("estadual_divergency_status"), "⚠️ Divergência");
         EXPECT_NE(o.Process.Stderr.find("INFO (diagnostics): Sucesso em 'Ping HTTP' para Velocímetro Estadual. "
                                         "Divergência Detectada em 'Rede Estadual Acessível'.\n"),
                   std::string::npos)
             << o.Process.Stderr;
         EXPECT_EQ(o.countRequests("HEAD velocimetro.sistemas.intra.estado.example / "), 1u);
         EXPECT_EQ(o.Process.Stderr.find("Rede Estadual Inacessível"), std::string::npos);
       }},
  };
  return runs;
}

class WorldRunTest : public ::testing::TestWithParam<WorldRun> {
 protected:
  std::string skipReason_;
  quorvane::testing::TempDir workDir_;
};

TEST_P(WorldRunTest, LeavesTheExpectedTrace) {
  const WorldRun& row = GetParam();
  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome = RunInSandbox(row.Run, workDir_.Path(), skipReason_);
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  EXPECT_TRUE(SawOnlyTheSandboxLink(outcome)) << outcome.Process.Stderr;
  row.Check(outcome);
  EXPECT_LT(std::chrono::steady_clock::now() - started, row.Run.Timeout);
}

INSTANTIATE_TEST_SUITE_P(Sandbox, WorldRunTest, ::testing::ValuesIn(worldRuns()),
                         [](const auto& paramInfo) { return paramInfo.param.Name; });

}  // namespace
}  // namespace quorvane::e2e
