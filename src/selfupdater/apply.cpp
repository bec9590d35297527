#include <filesystem>
#include <string>
#include <system_error>

#include "common/log.hpp"
#include "platform/http/http.hpp"
#include "platform/selfreplace/selfreplace.hpp"
#include "platform/sha256/sha256.hpp"
#include "selfupdater/updater.hpp"

namespace quorvane::selfupdater {
namespace {

constexpr std::string_view kTargetOS = "linux";
constexpr std::string_view kTargetArch = "amd64";

// One file of an update: how much of it is read at most, and how its failed download is told.
struct DownloadTexts {
  std::size_t MaxBytes;
  std::string_view Transport;  // context for an exchange that got no answer
  std::string_view Status;     // format with the status
  std::string_view Body;       // context for a body that failed while it was read
};

// The executable's bound is the caller's.
DownloadTexts binaryTexts(std::size_t maxBytes) {
  return {maxBytes, "falha ao baixar a nova versão", "servidor retornou status %d ao baixar o binário",
          "falha ao ler o corpo do binário"};
}
// The digest file is one line.
constexpr DownloadTexts kDigestTexts{4 << 10, "falha ao baixar o arquivo de hash",
                                     "servidor retornou status %d ao baixar o hash", "falha ao ler o corpo do hash"};

common::Result<std::string> download(const platform::http::Client& client, const std::string& url,
                                     const DownloadTexts& texts) {
  // The status is judged at the headers: a refusal's body is not read.
  auto [response, err] =
      client.Do({.URL = url, .MaxBodyBytes = texts.MaxBytes, .BodyWanted = [](int status) { return status == 200; }});
  if (err && !response.HeadersDone) return {{}, common::Wrap(err, texts.Transport)};
  if (response.StatusCode != 200) return {{}, common::Errorf(texts.Status, response.StatusCode)};
  if (err) return {{}, common::Wrap(err, texts.Body)};
  return {std::move(response.Body), {}};
}

}  // namespace

common::Error applyUpdate(const std::string& baseURL, const std::string& kind, const std::filesystem::path& targetPath,
                          const DownloadLimits& limits) {
  if (common::Error err = checkUpdateURL(baseURL)) return err;

  common::Logf("INFO: Baixando nova versão...");
  const std::string fileName = fmt::sprintf("quorvane-%s-%s-%s", kind, kTargetOS, kTargetArch);
  const std::string binaryURL = fmt::sprintf("%s/download/%s", baseURL, fileName);
  const std::string digestURL = binaryURL + ".sha256";
  // Once on https, a redirect must not carry the download over to plain http.
  const platform::http::Client client({.Timeout = limits.Timeout, .HTTPSRedirectsOnly = usesHTTPS(baseURL)});

  common::Logf("... baixando binário de %s\n", binaryURL);
  auto [binary, binaryErr] = download(client, binaryURL, binaryTexts(limits.ExecutableMaxBytes));
  if (binaryErr) return binaryErr;

  common::Logf("... baixando checksum de %s\n", digestURL);
  auto [expected, digestErr] = download(client, digestURL, kDigestTexts);
  if (digestErr) return digestErr;

  // The digest file must hold exactly the 64 lower-case digits: any other form fails.
  common::Logf("... verificando integridade do arquivo...");
  const std::string computed = platform::sha256::HexDigest(binary);
  if (expected != computed) {
    common::Logf("❌ ERRO: Checksum falhou!");
    common::Logf("   -> Esperado (do servidor): %s", expected);
    common::Logf("   -> Calculado (do download): %s", computed);
    return common::Error("falha na verificação de integridade (checksum mismatch)");
  }

  common::Logf("✅ Checksum verificado com sucesso. Aplicando atualização...");
  // A program removed while it ran has no file left to update: writing one under its old
  // name would report success and change nothing the user starts.
  std::error_code statusErr;
  if (std::filesystem::symlink_status(targetPath, statusErr).type() == std::filesystem::file_type::not_found) {
    return common::Wrap(
        common::Error(fmt::sprintf("o executável em execução não existe mais em %s", targetPath.string()),
                      common::ErrorKind::NotFound),
        "falha ao aplicar a atualização");
  }
  if (common::Error err = platform::selfreplace::ReplaceFile(targetPath, binary)) {
    return common::Wrap(err, "falha ao aplicar a atualização");
  }
  common::Logf("INFO: Atualização aplicada com sucesso.");
  return {};
}

}  // namespace quorvane::selfupdater
