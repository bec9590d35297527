// The two downloads of a self-update: the executable, then its digest.

#include <gtest/gtest.h>

#include "exchanges/hostile_peers.hpp"
#include "selfupdater/updater.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::hostile {

namespace {

using namespace std::chrono_literals;

constexpr const char* kExecutablePath = "/download/quorvane-cli-linux-amd64";

// The update applied from the base URL, within a second per file, to a file nobody runs: its
// error, or "updated". A test's executable is small: a body past 1 MiB is not one.
std::string updateOutcome(const std::string& baseURL) {
  const testing::TempDir dir;
  ::testing::internal::CaptureStderr();
  const common::Error err = selfupdater::applyUpdate(baseURL, "cli", dir.Path() / "quorvane-cli",
                                                     {.Timeout = 1s, .ExecutableMaxBytes = 1 << 20});
  ::testing::internal::GetCapturedStderr();
  return err ? err.Message() : "updated";
}

}  // namespace

std::vector<CallSite> updateCallSites() {
  return {
      {"update executable",
       1s,
       [](const std::string& url) { return updateOutcome(withoutSlash(url)); },
       {"falha ao baixar a nova versão: ", "falha ao ler o corpo do binário: ", "falha ao ler o corpo do binário: ",
        "falha ao ler o corpo do binário: ", "falha ao ler o corpo do binário: ",
        "servidor retornou status 503 ao baixar o binário",
        "falha ao ler o corpo do binário: ", "falha ao baixar a nova versão: ",
        // Small enough for an executable; then the digest comes from the same peer.
        "falha ao ler o corpo do hash: ", "falha ao ler o corpo do hash: ", "falha na verificação de integridade",
        "servidor retornou status 503 ao baixar o binário"}},
      // The executable comes from a working server, which sends the digest's request on to the peer.
      {"update digest",
       1s,
       [](const std::string& url) {
         const testing::HTTPServer server([&url](httplib::Server& s) {
           s.Get(kExecutablePath, [](const httplib::Request&, httplib::Response& res) {
             res.set_content("new program", "application/octet-stream");
           });
           s.Get(std::string(kExecutablePath) + ".sha256",
                 [&url](const httplib::Request&, httplib::Response& res) { res.set_redirect(url); });
         });
         return updateOutcome(server.URL());
       },
       {"falha ao baixar o arquivo de hash: ", "falha ao ler o corpo do hash: ", "falha ao ler o corpo do hash: ",
        "falha ao ler o corpo do hash: ", "falha ao ler o corpo do hash: ",
        "servidor retornou status 503 ao baixar o hash", "falha ao ler o corpo do hash: ",
        "falha ao baixar o arquivo de hash: ", "falha ao ler o corpo do hash: ", "falha ao ler o corpo do hash: ",
        "falha na verificação de integridade", "servidor retornou status 503 ao baixar o hash"}},
  };
}

}  // namespace quorvane::hostile
