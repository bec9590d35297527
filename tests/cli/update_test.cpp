// The update check at start and the replacement of the client's own executable.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "client_harness.hpp"
#include "platform/sha256/sha256.hpp"

namespace quorvane::cli {
namespace {

using testing::ClientHarness;

TEST(UpdateCheck, DecisionAndMessages) {
  struct Case {
    std::string name;
    std::string version;  // the server's /version answer
    std::vector<std::string> args;
    std::string logLine;  // expected in the log; empty: no update line at all
  };
  const std::vector<Case> cases = {
      {"same version",
       R"({"latest_client_version":"1.0.0"})",
       {},
       "INFO: A aplicação já está na versão mais recente.\n"},
      {"optional update",
       R"({"latest_client_version":"1.0.1","min_client_version":"0.9"})",
       {},
       "AVISO: Uma nova versão opcional (1.0.1) está disponível. Use a flag --force-update para atualizar.\n"},
      {"optional update forced",
       R"({"latest_client_version":"1.0.1"})",
       {"--force-update"},
       "INFO: Forçando a atualização opcional para a versão 1.0.1...\n"},
      {"mandatory update",
       R"({"latest_client_version":"1.2.0","min_client_version":"1.1.0"})",
       {},
       "AVISO: Atualização compulsória para a versão 1.2.0 é necessária.\n"},
      {"server error",
       "não é JSON",
       {},
       "AVISO: Falha ao verificar atualização: falha ao decodificar a resposta de versão: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientHarness client;
    client.Company.SetVersion(c.version);
    // No download is offered, so an update that is applied fails and the run goes on.
    std::vector<std::string> args = {"--steps=9", "--no-wait"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = client.Run(args);
    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    EXPECT_NE(result.Stderr.find(c.logLine), std::string::npos) << result.Stderr;
    EXPECT_NE(result.Stdout.find("INFO: ID da Sessão de Teste: "), std::string::npos);
    const bool applies = c.name == "mandatory update" || c.name == "optional update forced";
    EXPECT_EQ(result.Stderr.find("ERRO: Falha ao aplicar a atualização: ") != std::string::npos, applies)
        << result.Stderr;
  }
}

TEST(UpdateCheck, ServerURLFromTheEnvironment) {
  ClientHarness client;
  testing::CompanyServer updates;
  auto result = client.Run({"--steps=9", "--no-wait"}, {{"QUORVANE_SERVER_URL", updates.URL()}});
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_NE(result.Stdout.find("INFO: Usando URL da variável de ambiente QUORVANE_SERVER_URL: " + updates.URL() + "\n"),
            std::string::npos);
  EXPECT_EQ(updates.VersionRequests(), 1);
  EXPECT_EQ(client.Company.VersionRequests(), 0);

  // Set but empty counts as not set.
  result = client.Run({"--steps=9", "--no-wait"}, {{"QUORVANE_SERVER_URL", ""}});
  EXPECT_NE(result.Stdout.find("INFO: Usando URL padrão: " + client.Company.URL() + "\n"), std::string::npos);
  EXPECT_EQ(client.Company.VersionRequests(), 1);
}

// A copy of the built client that may replace itself.
class SelfReplacement : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_ = client_.Dir() / "quorvane-cli";
    std::filesystem::copy_file(QV_CLI_BINARY, copy_);
    original_ = testing::ReadFile(copy_);
    client_.Company.SetVersion(R"({"latest_client_version":"2.0.0","min_client_version":"2.0.0"})");
  }

  ClientHarness client_;
  std::filesystem::path copy_;
  std::string original_;
  const std::string newProgram_ = "#!/bin/sh\necho 'nova versão em execução'\n";
};

TEST_F(SelfReplacement, MandatoryUpdateReplacesTheExecutable) {
  client_.Company.SetDownload(newProgram_, platform::sha256::HexDigest(newProgram_));
  auto result = client_.Run({"--no-wait"}, {}, "", copy_.string());
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_TRUE(
      result.Stdout.ends_with("INFO: Verificando atualizações...\nAtualização concluída com sucesso! Por favor, "
                              "execute o programa novamente.\n"))
      << result.Stdout;
  EXPECT_NE(result.Stderr.find("✅ Checksum verificado com sucesso. Aplicando atualização...\n"), std::string::npos);
  EXPECT_TRUE(client_.Company.ReceivedReports().empty()) << "the run stops after the update";

  EXPECT_EQ(testing::ReadFile(copy_), newProgram_);
  struct stat info {};
  ASSERT_EQ(stat(copy_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  auto next = client_.Run({}, {}, "", copy_.string());
  EXPECT_EQ(next.ExitStatus, 0);
  EXPECT_EQ(next.Stdout, "nova versão em execução\n");
}

TEST_F(SelfReplacement, WrongDigestLeavesTheExecutableAlone) {
  client_.Company.SetDownload(newProgram_, platform::sha256::HexDigest("outra coisa"));
  auto result = client_.Run({"--steps=9", "--no-wait"}, {}, "", copy_.string());
  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_NE(result.Stderr.find("❌ ERRO: Checksum falhou!\n"), std::string::npos);
  EXPECT_NE(result.Stderr.find(
                "ERRO: Falha ao aplicar a atualização: falha na verificação de integridade (checksum mismatch)\n"),
            std::string::npos)
      << result.Stderr;
  EXPECT_NE(result.Stdout.find("Diagnóstico Concluído!"), std::string::npos) << "the run goes on";
  EXPECT_TRUE(testing::ReadFile(copy_) == original_) << "the executable changed";
}

TEST_F(SelfReplacement, PackagedInstallationIsLeftToThePackageManager) {
  client_.Company.SetDownload(newProgram_, platform::sha256::HexDigest(newProgram_));
  namespace fs = std::filesystem;
  const fs::path installDir = client_.Dir() / "bin";
  const fs::path installed = installDir / "quorvane-cli";
  fs::create_directory(installDir);
  fs::copy_file(QV_CLI_BINARY, installed);
  fs::permissions(client_.Dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(installDir, fs::perms::owner_write, fs::perm_options::remove);

  // Root may write anywhere: the client then runs as an unprivileged user, as users do.
  std::vector<std::string> args = {"--steps=9", "--no-wait"};
  std::string binary = installed.string();
  if (geteuid() == 0) {
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", binary});
    binary = "setpriv";
  }
  auto result = client_.Run(args, {}, "", binary);
  fs::permissions(installDir, fs::perms::owner_write, fs::perm_options::add);

  ASSERT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_NE(result.Stderr.find("AVISO: Atualização compulsória para a versão 2.0.0 é necessária.\n"),
            std::string::npos);
  EXPECT_NE(result.Stderr.find("AVISO: Esta instalação é atualizada pelo gerenciador de pacotes do sistema (apt); "
                               "a atualização automática não será aplicada.\n"),
            std::string::npos)
      << result.Stderr;
  EXPECT_EQ(result.Stderr.find("Baixando nova versão"), std::string::npos) << "nothing is downloaded";
  EXPECT_EQ(result.Stderr.find("ERRO: Falha ao aplicar a atualização"), std::string::npos);
  EXPECT_NE(result.Stdout.find("Diagnóstico Concluído!"), std::string::npos) << "the run goes on";
  EXPECT_TRUE(testing::ReadFile(installed) == testing::ReadFile(QV_CLI_BINARY)) << "the executable changed";
}

}  // namespace
}  // namespace quorvane::cli
