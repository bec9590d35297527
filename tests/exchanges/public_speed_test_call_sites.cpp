// The exchanges of the public speed test: its configuration, server list, latency probes,
// download and upload.

#include <gtest/gtest.h>

#include "exchanges/hostile_peers.hpp"
#include "platform/ookla/fake_service.hpp"
#include "publicspeedtest/publicspeedtest.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::hostile {

namespace {

using namespace std::chrono_literals;

// The whole step against a working fake service that sends one kind of request on to the peer:
// the step's error, its warning, or "concluído".
std::string publicRunOutcome(const std::string& kind, const std::string& url) {
  const testing::FakeService service(
      {.Servers = {{.Dir = "s", .Name = "s", .Lat = "0", .Lon = "0"}}, .RedirectKind = kind, .RedirectURL = url});
  platform::ookla::Settings settings = service.ClientSettings();
  // The exchanges sent on to the peer keep their short limits; the working ones get room for this build.
  const auto limit = [](bool toThePeer, std::chrono::milliseconds own) {
    return toThePeer ? own : testing::SanitizerTime(own);
  };
  settings.UserInfoLimit = limit(kind == "config", 1s);
  settings.ServerListLimit = limit(kind == "list", 1s);
  settings.ChoiceLimit = settings.LatencyLimit = limit(kind == "latency", 1s);
  settings.TransferLimit = limit(kind == "image" || kind == "upload", 1500ms);
  settings.TransferDuration = 500ms;
  ::testing::internal::CaptureStderr();
  const publicspeedtest::RunResult run = publicspeedtest::Run(settings);
  const std::string log = ::testing::internal::GetCapturedStderr();
  if (run.Err) return run.Err.Message();
  const std::size_t warning = log.find("AVISO");
  return warning == std::string::npos ? "concluído" : log.substr(warning);
}

// The want of the first `count` peers, then those of the later ones.
std::vector<std::string> alikeThen(std::size_t count, const std::string& want, std::vector<std::string> later) {
  std::vector<std::string> wants(count, want);
  wants.insert(wants.end(), later.begin(), later.end());
  return wants;
}

}  // namespace

std::vector<CallSite> publicSpeedTestCallSites() {
  return {
      // None of the peers sends the configuration document; the step goes on without the user.
      {"public speed test configuration", 3s, [](const std::string& url) { return publicRunOutcome("config", url); },
       std::vector<std::string>(12, "AVISO: Falha ao buscar informações do usuário (FetchUserInfo): ")},
      // A list of ten servers is a few kilobytes: a longer one is not read.
      {"public speed test server list", 1s, [](const std::string& url) { return publicRunOutcome("list", url); },
       alikeThen(8, "falha ao buscar lista de servidores: ",
                 {"falha ao buscar lista de servidores: lista de servidores inválida",
                  "falha ao buscar lista de servidores: Get \"",
                  "falha ao buscar lista de servidores: lista de servidores inválida",
                  "falha ao buscar lista de servidores: GET \""})},
      // The choice of the server probes it first: a peer that fails a probe is never chosen. The
      // latency file is read whole, so that one connection serves every probe: only the peers
      // whose whole answer comes and ends pass.
      {"public speed test latency", 3s, [](const std::string& url) { return publicRunOutcome("latency", url); },
       alikeThen(
           8, "não foi possível encontrar um servidor de teste: ",
           {"não foi possível encontrar um servidor de teste: ", "não foi possível encontrar um servidor de teste: ",
            "concluído", "não foi possível encontrar um servidor de teste: "})},
      // Every byte that arrives counts until the test ends; an image that cannot arrive whole fails it.
      {"public speed test download",
       3s,
       [](const std::string& url) { return publicRunOutcome("image", url); },
       {"falha no teste de download: ", "falha no teste de download: ", "concluído", "concluído", "concluído",
        "falha no teste de download: ", "falha no teste de download: ", "falha no teste de download: ", "concluído",
        "concluído", "concluído", "falha no teste de download: "}},
      // The upload's answer is read whole, so that its connection serves the next body: only a
      // short answer that ends passes.
      {"public speed test upload", 3s, [](const std::string& url) { return publicRunOutcome("upload", url); },
       alikeThen(
           8, "falha no teste de upload: ",
           {"falha no teste de upload: ", "falha no teste de upload: ", "concluído", "falha no teste de upload: "})},
  };
}

}  // namespace quorvane::hostile
