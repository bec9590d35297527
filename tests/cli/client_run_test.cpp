// Runs the built client as a user would, against a loopback status page.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/http_server.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::cli {
namespace {

using quorvane::testing::ProcessOptions;
using quorvane::testing::ProcessResult;

const std::string kStatusBody =
    R"({"last_updated":"2026-12-15T10:00:00Z","global_state":"degraded","groups":[)"
    R"({"name":"Rede","status":"Normal","children":[{"name":"Link","status":"operational"},)"
    R"({"name":"Firewall","status":"high"}]},{"name":"Portal","status":"OK"}]})";

class ClientRun : public ::testing::Test {
 protected:
  ClientRun()
      : statusPage_([](httplib::Server& s) {
          s.Get("/api/status", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kStatusBody, "application/json");
          });
        }) {}

  // Every address the client could reach points at loopback, so nothing leaves the machine
  // even outside the test's network namespace.
  ProcessResult run(const std::vector<std::string>& args, const std::string& stdinText = "") {
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort());
    ProcessOptions options;
    options.WorkingDir = dir_.Path();
    options.Stdin = stdinText;
    options.Environment = {
        {"STATUS_PAGE_API_URL", statusPage_.URL() + "/api/status"},
        {"QUORVANE_SERVER_API", nowhere},
        {"QUORVANE_PUBLIC_URL", nowhere},
        {"QUORVANE_ESTADUAL_URL", nowhere},
        {"QUORVANE_SERVER_URL", std::nullopt},
        {"QUORVANE_API_KEY", std::nullopt},
    };
    std::vector<std::string> argv = {QV_CLI_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return quorvane::testing::RunProcess(argv, options);
  }

  std::vector<std::filesystem::path> reportFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) files.push_back(entry.path());
    return files;
  }

  quorvane::testing::TempDir dir_;
  quorvane::testing::HTTPServer statusPage_;
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The final progress line of each step, in order.
std::vector<std::string> finalStepLines(const std::string& out) {
  std::vector<std::string> lines;
  static const std::regex kFinal(R"(\r(--- \[Etapa \d\][^\r\n]*---) \[OK\] (\((?:<1ms|\d+ms|\d+\.\d\ds)\))\n)");
  for (std::sregex_iterator it(out.begin(), out.end(), kFinal), end; it != end; ++it) lines.push_back((*it)[0]);
  return lines;
}

TEST_F(ClientRun, SelectedStepsWriteTheReportAndSkipTheUpload) {
  ProcessResult result = run({"--steps=0,1", "--no-wait"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  const std::string& out = result.Stdout;

  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      out, m,
      std::regex("^INFO: Quorvane Cliente - Versão 1\\.0\\.0\n"
                 "INFO: Usando URL padrão: http://127\\.0\\.0\\.1:\\d+\n"
                 "INFO: Modo de execução seletiva ativado\\. O envio do relatório foi desativado automaticamente\\.\n"
                 "INFO: ID da Sessão de Teste: ([0-9a-f]{32})\n-{50}\n")))
      << out;
  const std::string sessionID = m[1];

  std::vector<std::string> finals = finalStepLines(out);
  ASSERT_EQ(finals.size(), 8u) << out;
  for (std::size_t i = 2; i < finals.size(); ++i) EXPECT_NE(finals[i].find("[OK] (<1ms)"), std::string::npos);
  EXPECT_NE(finals[0].find("[Etapa 0] Verificando Ferramentas do Sistema"), std::string::npos);

  const std::filesystem::path reportPath = dir_.Path() / ("report-" + sessionID + ".json");
  EXPECT_NE(out.find("\n✅ Relatório de diagnóstico completo guardado em: " + reportPath.string() + "\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(std::regex_search(out, std::regex("\n\n✅ Diagnóstico Concluído! Tempo Total de Execução: \\d+\\.\\d\\ds\n")));
  EXPECT_TRUE(out.ends_with("\nINFO: Envio de relatório desativado pela flag --disable-upload.\n")) << out;
  EXPECT_EQ(out.find("[FIM DA EXECUÇÃO]"), std::string::npos);

  ASSERT_EQ(reportFiles(), std::vector<std::filesystem::path>{reportPath});
  struct stat info {};
  ASSERT_EQ(stat(reportPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const std::string text = readFile(reportPath);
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

  const nlohmann::json doc = nlohmann::json::parse(text);
  const auto& snapshots = doc.at("status_page");
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0].at("step_id"), "start");
  EXPECT_EQ(snapshots[1].at("step_id"), "end");
  EXPECT_EQ(snapshots[0].at("global_state"), "degraded");
  EXPECT_EQ(snapshots[0].at("issues").dump(),
            R"([{"children":[{"message":"","name":"Firewall","status":"high"}],"message":"","name":"Rede","status":"Normal"}])");
  EXPECT_EQ(doc.at("report").at("public_velocimetro_result").at("error"), "Etapa ignorada pelo usuário");
  EXPECT_EQ(doc.at("report").at("source").at("type"), "cli");
  EXPECT_EQ(doc.at("report").at("source").at("client_version"), "1.0.0");
  EXPECT_EQ(doc.at("report").at("preflight").size(), 5u);
}

TEST_F(ClientRun, CommandLineErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : std::vector<Case>{{{"-h"}, 0}, {{"--help"}, 0}, {{"--bogus"}, 2}, {{"--steps"}, 2}}) {
    SCOPED_TRACE(c.args[0]);
    ProcessResult result = run(c.args);
    EXPECT_EQ(result.ExitStatus, c.status);
    EXPECT_NE(result.Stderr.find("-upload-report"), std::string::npos) << result.Stderr;
    EXPECT_EQ(result.Stdout, "INFO: Quorvane Cliente - Versão 1.0.0\n");
    EXPECT_TRUE(reportFiles().empty());
  }
}

TEST_F(ClientRun, WaitsForEnterUnlessNoWait) {
  ProcessResult result = run({"--steps=9"}, "\n");
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  const std::string rule(74, '-');
  EXPECT_TRUE(result.Stdout.ends_with("\n" + rule +
                                      "\n  [FIM DA EXECUÇÃO]\n"
                                      "  Certifique-se de ter copiado o ID DO TESTE acima, caso precise de suporte.\n\n"
                                      "  Pressione a tecla [ENTER] para fechar esta janela...\n" +
                                      rule + "\n"))
      << result.Stdout;
  EXPECT_NE(result.Stdout.find("Tempo Total de Execução"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::cli
