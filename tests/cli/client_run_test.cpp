// Whole runs of the built client against loopback stand-ins of the company's servers.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "client_harness.hpp"

namespace quorvane::cli {
namespace {

using testing::ClientHarness;
using testing::ReadFile;

// The final progress line of each step, in order. The harness reads the client's output
// through a pipe, so these lines come whole, without carriage returns or spinner frames.
std::vector<std::string> finalStepLines(const std::string& out) {
  std::vector<std::string> lines;
  static const std::regex kFinal(
      R"((?:^|\n)(--- \[Etapa \d\][^\r\n]*---) \[OK\] (\((?:<1ms|\d+ms|\d+\.\d\ds)\))(?=\n))");
  for (std::sregex_iterator it(out.begin(), out.end(), kFinal), end; it != end; ++it) lines.push_back((*it)[0]);
  return lines;
}

TEST(ClientRun, SelectedStepsWriteTheReportAndSkipTheUpload) {
  ClientHarness client;
  auto result = client.Run({"--steps=0,1", "--no-wait"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  const std::string& out = result.Stdout;

  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      out, m,
      std::regex("^INFO: Quorvane Cliente - Versão 1\\.0\\.0\n"
                 "INFO: Usando URL padrão: http://127\\.0\\.0\\.1:\\d+\n"
                 "INFO: Modo de execução seletiva ativado\\. O envio do relatório foi desativado automaticamente\\.\n"
                 "INFO: Verificando atualizações\\.\\.\\.\n"
                 "INFO: ID da Sessão de Teste: ([0-9a-f]{32})\n-{50}\n")))
      << out;
  const std::string sessionID = m[1];
  EXPECT_NE(result.Stderr.find("INFO: A aplicação já está na versão mais recente.\n"), std::string::npos);

  std::vector<std::string> finals = finalStepLines(out);
  ASSERT_EQ(finals.size(), 8u) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos) << "spinner output in a pipe";
  for (std::size_t i = 2; i < finals.size(); ++i) EXPECT_NE(finals[i].find("[OK] (<1ms)"), std::string::npos);
  EXPECT_NE(finals[0].find("[Etapa 0] Verificando Ferramentas do Sistema"), std::string::npos);

  const std::filesystem::path reportPath = client.Dir() / ("report-" + sessionID + ".json");
  EXPECT_NE(out.find("\n✅ Relatório de diagnóstico completo guardado em: " + reportPath.string() + "\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(
      std::regex_search(out, std::regex("\n\n✅ Diagnóstico Concluído! Tempo Total de Execução: \\d+\\.\\d\\ds\n")));
  EXPECT_NE(out.find("\nINFO: Envio de relatório desativado pela flag --disable-upload.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("[FIM DA EXECUÇÃO]"), std::string::npos);
  EXPECT_TRUE(client.Company.ReceivedReports().empty());

  ASSERT_EQ(client.Files(), std::vector<std::filesystem::path>{reportPath});
  struct stat info {};
  ASSERT_EQ(stat(reportPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const std::string text = ReadFile(reportPath);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_TRUE(text.starts_with("{\n  \"report\": {\n    \"id\": \"" + sessionID + "\",\n    \"source\": {\n"));
  EXPECT_NE(text.find(R"("step_timings_ms": {
      "apphealth": 0,
      "deephealth": 0,
      "nethealth": 0,
      "preflight": )"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"application_health\": null"), std::string::npos);
  EXPECT_NE(text.find("\"deep_health_results\": null"), std::string::npos);
  EXPECT_NE(text.find("\"execution_score\": \"2/2\""), std::string::npos);
  EXPECT_EQ(text.find("public_id"), std::string::npos);

  const nlohmann::json doc = nlohmann::json::parse(text);
  const auto& snapshots = doc.at("status_page");
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0].at("step_id"), "start");
  EXPECT_EQ(snapshots[1].at("step_id"), "end");
  EXPECT_EQ(snapshots[0].at("global_state"), "degraded");
  EXPECT_EQ(
      snapshots[0].at("issues").dump(),
      R"([{"children":[{"message":"","name":"Firewall","status":"high"}],"message":"","name":"Rede","status":"Normal"}])");
  EXPECT_EQ(doc.at("report").at("public_velocimetro_result").at("error"), "Etapa ignorada pelo usuário");
  EXPECT_EQ(doc.at("report").at("source").at("type"), "cli");
  EXPECT_EQ(doc.at("report").at("source").at("client_version"), "1.0.0");
  EXPECT_EQ(doc.at("report").at("preflight").size(), 5u);
}

TEST(WholeRun, InvalidStepsRunEverythingAndUpload) {
  if (!testing::IsolatedFromNetwork()) GTEST_SKIP() << "a whole diagnosis needs a namespace with only loopback";
  ClientHarness client;
  auto result = client.Run({"--steps=x,,y", "--no-wait"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_NE(result.Stderr.find("AVISO: ID de etapa inválido ignorado: 'x'\n"), std::string::npos);
  EXPECT_NE(result.Stderr.find("AVISO: ID de etapa inválido ignorado: 'y'\n"), std::string::npos);
  EXPECT_EQ(result.Stdout.find("seletiva"), std::string::npos);
  EXPECT_NE(
      result.Stdout.find("\nINFO: Enviando relatório recém-gerado para o servidor central...\n✅ Relatório recebido\n"),
      std::string::npos)
      << result.Stdout;

  const std::vector<std::string> uploads = client.Company.ReceivedReports();
  ASSERT_EQ(uploads.size(), 1u);
  const nlohmann::json sent = nlohmann::json::parse(uploads[0]);
  // With nothing but loopback the network step finds no gateway, and the internet speed test and the
  // public speed test reach no server: those three fail, the others succeed.
  EXPECT_EQ(sent.at("report").at("execution_score"), "5/8");
  std::vector<std::string> failed;
  for (const auto& step : sent.at("report").at("execution_log").at("steps")) {
    if (!step.at("success").get<bool>()) failed.push_back(step.at("name"));
  }
  EXPECT_EQ(failed, (std::vector<std::string>{"nethealth", "velocimetro_internet", "public_speedtest"}));
  EXPECT_EQ(sent.at("status_page").size(), 5u);
  EXPECT_EQ(uploads[0].find('\n'), std::string::npos) << "the upload is compact";

  // The saved file keeps no public identifier even though the server gave one.
  const std::vector<std::filesystem::path> files = client.Files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadFile(files[0]).find("public_id"), std::string::npos);
}

TEST(WholeRun, UploadFailureIsReportedAndTheRunEnds) {
  if (!testing::IsolatedFromNetwork()) GTEST_SKIP() << "a whole diagnosis needs a namespace with only loopback";
  ClientHarness client;
  client.Company.SetReportAnswer({400, R"({"success":false,"message":"recusado"})"});
  auto result = client.Run({"--no-wait"});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(client.Company.ReceivedReports().size(), 4u);
  EXPECT_NE(result.Stderr.find(
                "AVISO: Falha no envio (Tentativa 3/4): envio rejeitado (400): recusado. Retentando em 4s...\n"),
            std::string::npos)
      << result.Stderr;
  EXPECT_NE(result.Stderr.find("❌ ERRO: Falha ao enviar o relatório: falha após 4 tentativas. Último erro: envio "
                               "rejeitado (400): recusado\n"),
            std::string::npos)
      << result.Stderr;
}

TEST(WholeRun, DisableUploadSendsNothing) {
  if (!testing::IsolatedFromNetwork()) GTEST_SKIP() << "a whole diagnosis needs a namespace with only loopback";
  ClientHarness client;
  auto result = client.Run({"-disable-upload=true", "-no-wait"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_NE(result.Stdout.find("\nINFO: Envio de relatório desativado pela flag --disable-upload.\n"),
            std::string::npos);
  EXPECT_TRUE(client.Company.ReceivedReports().empty());
}

// The environment's proxy is recorded by its host and port; a value may hold credentials, and
// they reach neither the screen, the log nor the report. Nothing answers in an empty namespace, so
// the client also probes through the proxy, which refuses.
TEST(ClientRun, TheProxysCredentialsStayOutOfEveryOutput) {
  if (!testing::IsolatedFromNetwork()) GTEST_SKIP() << "a whole quick check needs a namespace with only loopback";
  ClientHarness client;
  const int proxyPort = quorvane::testing::UnusedLoopbackPort();
  auto result = client.Run({"--steps=3", "--no-wait"},
                           {{"https_proxy", "http://user:secret@127.0.0.1:" + std::to_string(proxyPort)}});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_NE(result.Stderr.find("WARN (diagnostics): Sondagem pelo proxy do ambiente (127.0.0.1:" +
                               std::to_string(proxyPort) + ") falhou: "),
            std::string::npos)
      << result.Stderr;

  const std::vector<std::filesystem::path> files = client.Files();
  ASSERT_EQ(files.size(), 1u);
  const std::string saved = ReadFile(files[0]);
  const nlohmann::json proxy = nlohmann::json::parse(saved).at("report").at("proxy");
  EXPECT_EQ(proxy.at("variables"), nlohmann::json::array({"https_proxy"}));
  EXPECT_EQ(proxy.at("host"), "127.0.0.1");
  EXPECT_EQ(proxy.at("port"), proxyPort);
  EXPECT_EQ(proxy.at("probe").at("status_code"), 0);
  for (const std::string& text : {result.Stdout, result.Stderr, saved}) {
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("user:"), std::string::npos) << text;
  }
}

TEST(ClientRun, CommandLineErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : std::vector<Case>{{{"-h"}, 0}, {{"--help"}, 0}, {{"--bogus"}, 2}, {{"--steps"}, 2}}) {
    SCOPED_TRACE(c.args[0]);
    ClientHarness client;
    auto result = client.Run(c.args);
    EXPECT_EQ(result.ExitStatus, c.status);
    EXPECT_NE(result.Stderr.find("-upload-report"), std::string::npos) << result.Stderr;
    EXPECT_EQ(result.Stdout, "INFO: Quorvane Cliente - Versão 1.0.0\n");
    EXPECT_TRUE(client.Files().empty());
    EXPECT_EQ(client.Company.VersionRequests(), 0);
  }
}

TEST(ClientRun, VersionPrintsTheVersionAloneAndExits) {
  for (const char* option : {"--version", "-version"}) {
    SCOPED_TRACE(option);
    ClientHarness client;
    auto result = client.Run({"--no-wait", option, "--steps=0"});
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_EQ(result.Stdout, "Quorvane Cliente 1.0.0\n");
    EXPECT_TRUE(client.Files().empty());
    EXPECT_EQ(client.Company.VersionRequests(), 0);
  }
}

TEST(ClientRun, WaitsForEnterUnlessNoWait) {
  const std::string rule(74, '-');
  const std::string banner = "\n" + rule +
                             "\n  [FIM DA EXECUÇÃO]\n"
                             "  Certifique-se de ter copiado o ID DO TESTE acima, caso precise de suporte.\n\n"
                             "  Pressione a tecla [ENTER] para fechar esta janela...\n" +
                             rule + "\n";
  for (const std::string input : {"\n", ""}) {  // Enter, or input already at its end
    ClientHarness client;
    auto result = client.Run({"--steps=9"}, {}, input);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_TRUE(result.Stdout.ends_with(banner)) << result.Stdout;
  }
}

}  // namespace
}  // namespace quorvane::cli
