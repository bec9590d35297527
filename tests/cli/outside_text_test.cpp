// Whole runs against servers whose texts are full of terminal commands: what the user reads
// holds none of them, and the saved and sent reports keep the texts as the servers wrote them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client_harness.hpp"
#include "common/text.hpp"
#include "support/terminal.hpp"

namespace quorvane::cli {
namespace {

using quorvane::testing::FirstTerminalCommand;
using testing::ClientHarness;
using testing::ReadFile;

const std::string kR(common::kReplacementCharacter);

// A screen clear, a cursor move, a carriage return, a line that imitates the report's own, a
// bell, a NUL, colours and C1 controls, in JSON escapes. The state itself is one the analysis
// knows, so that the issues are printed.
constexpr const char* kStatusPage =
    R"({"global_state":"degraded","groups":[{"name":"Rede\u001b[2J\u001b[H\r","status":"high\u0007",)"
    R"("children":[{"name":"Link\nLocalizador    : FALSO","status":"\u001b[31moutage\u001b[0m\u0000\u009b"}]}]})";
constexpr const char* kUploadAnswer =
    R"({"success":true,"message":"Recebido\u001b[2J\r\u0007\u0000\u0085","public_id":"PUB\u001b[8m-7\u009b"})";

TEST(WholeRun, PrintsServerTextsWithoutCommandsAndSavesThemWhole) {
  if (!testing::IsolatedFromNetwork()) GTEST_SKIP() << "a whole diagnosis needs a namespace with only loopback";
  ClientHarness client;
  client.Company.SetStatusPage(kStatusPage);
  client.Company.SetReportAnswer({201, kUploadAnswer});
  auto result = client.Run({"--no-wait"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;

  EXPECT_EQ(FirstTerminalCommand(result.Stdout), "");
  EXPECT_EQ(FirstTerminalCommand(result.Stderr), "");
  const std::string& out = result.Stdout;
  EXPECT_NE(out.find("\n✅ Recebido" + kR + "[2J" + kR + kR + kR + kR + "\n"), std::string::npos) << out;
  const std::string locator = "PUB" + kR + "[8m-7" + kR;
  EXPECT_NE(out.find("Localizador    : " + locator + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  ┌─ Localizador : " + locator + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n    ❓ Rede" + kR + "[2J" + kR + "[H" + kR + " (high" + kR + ")\n"), std::string::npos) << out;
  EXPECT_NE(
      out.find("\n      ❓ Link" + kR + "Localizador    : FALSO (" + kR + "[31moutage" + kR + "[0m" + kR + kR + ")\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(out.find("\nLocalizador    : FALSO"), std::string::npos) << "a line forged by the status page";

  // The report keeps what the servers wrote, byte for byte.
  const std::vector<std::filesystem::path> files = client.Files();
  ASSERT_EQ(files.size(), 1u);
  const nlohmann::json page = nlohmann::json::parse(kStatusPage);
  const std::vector<std::string> uploads = client.Company.ReceivedReports();
  ASSERT_EQ(uploads.size(), 1u);
  for (const std::string& document : {ReadFile(files[0]), uploads[0]}) {
    const nlohmann::json saved = nlohmann::json::parse(document);
    const nlohmann::json& start = saved.at("status_page").at(0);
    const nlohmann::json& group = start.at("issues").at(0);
    EXPECT_EQ(group.at("name"), page.at("groups").at(0).at("name"));
    EXPECT_EQ(group.at("status"), page.at("groups").at(0).at("status"));
    EXPECT_EQ(group.at("children").at(0).at("name"), page.at("groups").at(0).at("children").at(0).at("name"));
    EXPECT_EQ(group.at("children").at(0).at("status"), page.at("groups").at(0).at("children").at(0).at("status"));
  }
}

// The upload alone: the file's name comes from the user, the refusal's text from the server.
TEST(OutsideText, UploadModePrintsTheFileNameAndTheRefusalWithoutCommands) {
  ClientHarness client;
  const std::string name = "relat\x1b[2Jório\r\x07.json";
  testing::WriteFile(client.Dir() / name, "{}");
  client.Company.SetReportAnswer({400, R"({"success":false,"message":"recusado\u001b[2J\r\nERRO: falso\u009b"})"});
  auto result = client.Run({"--upload-report=" + name});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(FirstTerminalCommand(result.Stdout), "");
  EXPECT_EQ(FirstTerminalCommand(result.Stderr), "");
  EXPECT_NE(result.Stdout.find("INFO: Modo de Upload. Lendo arquivo: relat" + kR + "[2Jório" + kR + kR + ".json\n"),
            std::string::npos)
      << result.Stdout;
  const std::string refusal = "envio rejeitado (400): recusado" + kR + "[2J" + kR + kR + "ERRO: falso" + kR;
  EXPECT_NE(result.Stderr.find("AVISO: Falha no envio (Tentativa 1/4): " + refusal + ". Retentando em 1s...\n"),
            std::string::npos)
      << result.Stderr;
  EXPECT_NE(result.Stderr.find("❌ ERRO: Falha ao enviar o relatório: falha após 4 tentativas. Último erro: " + refusal +
                               "\n"),
            std::string::npos)
      << result.Stderr;
}

}  // namespace
}  // namespace quorvane::cli
