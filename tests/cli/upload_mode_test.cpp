// The upload-only mode: an existing report file sent to the central server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client_harness.hpp"

namespace quorvane::cli {
namespace {

using testing::ClientHarness;

const std::string kReportFile = R"({
  "report": {"id": "abc", "execution_score": "7/8", "made_up_member": 42, "TOTAL_DURATION_MS": 1234},
  "analysis": {"overall_status": "✅ Bom"},
  "status_page": [],
  "extra": {"ignored": true}
})";

TEST(UploadMode, SendsTheFileAgainAsAReport) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--upload-report=r.json"}, {"--no-wait", "-upload-report", "r.json", "--steps=3"}}) {
    ClientHarness client;
    testing::WriteFile(client.Dir() / "r.json", kReportFile);
    auto result = client.Run(args);
    ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_TRUE(
        result.Stdout.ends_with("INFO: Modo de Upload. Lendo arquivo: r.json\n"
                                "INFO: Enviando relatório para o servidor central...\n"
                                "✅ Relatório recebido\n"))
        << result.Stdout;
    EXPECT_EQ(client.Company.VersionRequests(), 0) << "no update check in upload mode";
    EXPECT_EQ(client.Files().size(), 1u) << "nothing is written";

    const std::vector<std::string> uploads = client.Company.ReceivedReports();
    ASSERT_EQ(uploads.size(), 1u);
    const nlohmann::json sent = nlohmann::json::parse(uploads[0]);
    EXPECT_EQ(sent.at("report").at("id"), "abc");
    EXPECT_EQ(sent.at("report").at("total_duration_ms"), 1234);
    EXPECT_EQ(sent.at("analysis").at("overall_status"), "✅ Bom");
    EXPECT_FALSE(sent.at("report").contains("made_up_member"));
    EXPECT_FALSE(sent.contains("extra"));
  }
}

TEST(UploadMode, EmptyObjectIsAReport) {
  ClientHarness client;
  testing::WriteFile(client.Dir() / "vazio.json", "{}");
  auto result = client.Run({"--upload-report=vazio.json"});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  ASSERT_EQ(client.Company.ReceivedReports().size(), 1u);
  EXPECT_TRUE(client.Company.ReceivedReports()[0].starts_with(R"({"report":{"id":"","source":{"type":"")"));
}

TEST(UploadMode, FailuresEndWithStatusOne) {
  struct Case {
    std::string name;
    std::string fileText;  // empty: no file at all
    int serverStatus;
    std::string fatal;
    std::size_t uploads;
  };
  const std::vector<Case> cases = {
      {"missing file", "", 201, "❌ ERRO: Não foi possível ler o arquivo: open r.json: No such file or directory\n", 0},
      {"not JSON", "relatório?", 201, "❌ ERRO: O arquivo não contém um relatório válido: ", 0},
      {"a number as text", R"({"report":{"total_duration_ms":"12"}})", 201,
       "❌ ERRO: O arquivo não contém um relatório válido: ", 0},
      {"trailing data", "{} {}", 201, "❌ ERRO: O arquivo não contém um relatório válido: ", 0},
      {"server keeps failing", "{}", 503,
       "❌ ERRO: Falha ao enviar o relatório: falha após 4 tentativas. Último erro: servidor ocupado ou instável "
       "(503): ",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientHarness client;
    if (!c.fileText.empty()) testing::WriteFile(client.Dir() / "r.json", c.fileText);
    client.Company.SetReportAnswer({c.serverStatus, ""});
    auto result = client.Run({"--upload-report", "r.json", "--no-wait"});
    EXPECT_EQ(result.ExitStatus, 1);
    EXPECT_NE(result.Stderr.find(c.fatal), std::string::npos) << result.Stderr;
    EXPECT_EQ(client.Company.ReceivedReports().size(), c.uploads);
    EXPECT_EQ(result.Stderr.find("chave-de-teste"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvane::cli
