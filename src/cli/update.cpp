#include "cli/update.hpp"

#include <unistd.h>

#include "cli/output.hpp"
#include "cli/package_files.hpp"
#include "common/log.hpp"
#include "platform/selfreplace/selfreplace.hpp"
#include "selfupdater/selfupdater.hpp"

namespace quorvane::cli {
namespace {

constexpr const char* kClientKind = "cli";

// An executable the Debian package installed, or one in a directory the user cannot write,
// belongs to the package manager: replacing it is its job. Root could write there, but the
// package's file would then differ from what dpkg installed.
bool installedByPackageManager() {
  auto [path, err] = platform::selfreplace::ExecutablePath();
  if (err) return false;  // the update itself will say what is wrong
  return installedByPackage(path) || access(path.parent_path().c_str(), W_OK) != 0;
}

bool applyUpdate(const std::string& updateServerURL) {
  if (installedByPackageManager()) {
    common::Logf(
        "AVISO: Esta instalação é atualizada pelo gerenciador de pacotes do sistema (apt); "
        "a atualização automática não será aplicada.");
    return false;
  }
  if (common::Error err = selfupdater::ApplyUpdate(updateServerURL, kClientKind)) {
    common::Logf("ERRO: Falha ao aplicar a atualização: %s", err.Message());
    return false;
  }
  writeOut("Atualização concluída com sucesso! Por favor, execute o programa novamente.\n");
  return true;
}

}  // namespace

bool checkAndApplyUpdate(const std::string& updateServerURL, const std::string& clientVersion, bool forceUpdate) {
  writeOut("INFO: Verificando atualizações...\n");
  const selfupdater::UpdateCheck check = selfupdater::CheckForUpdate(updateServerURL, clientVersion);
  if (check.Err) {
    common::Logf("AVISO: Falha ao verificar atualização: %s", check.Err.Message());
    return false;
  }
  if (check.Mandatory) {
    common::Logf("AVISO: Atualização compulsória para a versão %s é necessária.", check.Latest);
    return applyUpdate(updateServerURL);
  }
  if (check.Available && forceUpdate) {
    common::Logf("INFO: Forçando a atualização opcional para a versão %s...", check.Latest);
    return applyUpdate(updateServerURL);
  }
  if (check.Available) {
    common::Logf("AVISO: Uma nova versão opcional (%s) está disponível. Use a flag --force-update para atualizar.",
                 check.Latest);
  } else if (check.Current != "dev") {
    common::Logf("INFO: A aplicação já está na versão mais recente.");
  }
  return false;
}

}  // namespace quorvane::cli
