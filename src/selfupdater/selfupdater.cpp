/*
 * Binds the parameterised update operations to the real program: the fixed check timeout, the
 * default download limits and the path of the running executable, looked up anew on each call.
 */
#include "selfupdater/selfupdater.hpp"

#include "platform/selfreplace/selfreplace.hpp"
#include "selfupdater/updater.hpp"

namespace quorvane::selfupdater {

UpdateCheck CheckForUpdate(const std::string& baseURL, const std::string& currentVersion) {
  return checkForUpdate(baseURL, currentVersion, kVersionCheckTimeout);
}

common::Error ApplyUpdate(const std::string& baseURL, const std::string& kind) {
  auto [executable, err] = platform::selfreplace::ExecutablePath();
  if (err) {
    // Wrapped twice so that the outer text matches the one applyUpdate gives when replacing the
    // file fails.
    return common::Wrap(common::Wrap(err, "não foi possível localizar o executável em execução"),
                        "falha ao aplicar a atualização");
  }
  return applyUpdate(baseURL, kind, executable);
}

void RemoveStaleUpdateFiles() {
  // Without the program's path there is nothing to look beside; the next start tries again.
  if (auto [executable, err] = platform::selfreplace::ExecutablePath(); !err) {
    platform::selfreplace::RemoveStaleReplacements(executable);
  }
}

}  // namespace quorvane::selfupdater
