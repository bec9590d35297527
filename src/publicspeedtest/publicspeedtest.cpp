#include "publicspeedtest/publicspeedtest.hpp"

#include "common/log.hpp"
#include "common/time.hpp"

namespace quorvane::publicspeedtest {

RunResult Run(const ProgressReporter& reporter) { return Run(platform::ookla::Settings{}, reporter); }

RunResult Run(const platform::ookla::Settings& settings, const ProgressReporter& reporter) {
  // Messages go out only when someone listens.
  const auto progress = [&](const std::string& message) {
    if (reporter) reporter(message);
  };
  RunResult run;
  report::PublicSpeedtestResult& result = run.Value;

  progress("Inicializando o cliente de teste...");
  platform::ookla::Client client(settings);

  progress("Coletando informações geográficas e de IP...");
  auto [user, userErr] = client.FetchUserInfo();
  const bool userKnown = !userErr;
  if (userKnown) {
    result.ClientMetadata.IP = user.IP;
    result.ClientMetadata.Isp = user.Isp;
    result.ClientMetadata.Lat = user.Lat;
    result.ClientMetadata.Lon = user.Lon;
    progress(fmt::sprintf("IP Público detectado: %s (%s)", user.IP, user.Isp));
  } else {
    common::Logf("AVISO: Falha ao buscar informações do usuário (FetchUserInfo): %s", userErr.Message());
  }

  progress("Procurando lista de servidores...");
  auto [servers, listErr] = client.FetchServers();
  if (listErr) {
    run.Err = common::Wrap(listErr, "falha ao buscar lista de servidores");
    return run;
  }

  progress("Buscando o melhor servidor...");
  auto [chosen, chooseErr] = client.ChooseServers(servers, {});
  if (!chooseErr && chosen.empty()) chooseErr = common::Error("nenhum servidor disponível");
  if (chooseErr) {
    run.Err = common::Wrap(chooseErr, "não foi possível encontrar um servidor de teste");
    return run;
  }
  const platform::ookla::Server& server = chosen.front();
  result.ServerName = server.Name;
  result.ServerHost = server.Host;
  if (userKnown) result.ClientMetadata.Country = server.Country;

  progress(fmt::sprintf("Testando Ping contra %s...", server.Name));
  auto [latency, latencyErr] = client.LatencyTest(server);
  if (latencyErr) {
    result.LatencyFailure = latencyErr.Message();
    run.Err = common::Wrap(latencyErr, "falha no teste de ping");
    return run;
  }
  result.PingMs = common::WholeMilliseconds(latency.Mean);
  result.JitterMs = common::WholeMilliseconds(latency.Jitter);

  progress("Testando velocidade de Download...");
  auto [download, downloadErr] = client.DownloadTest(server);
  if (downloadErr) {
    result.DownloadFailure = downloadErr.Message();
    run.Err = common::Wrap(downloadErr, "falha no teste de download");
    return run;
  }
  result.DownloadMbps = download;

  progress("Testando velocidade de Upload...");
  auto [upload, uploadErr] = client.UploadTest(server);
  if (uploadErr) {
    result.UploadFailure = uploadErr.Message();
    run.Err = common::Wrap(uploadErr, "falha no teste de upload");
    return run;
  }
  result.UploadMbps = upload;

  progress("Teste público concluído.");
  return run;
}

}  // namespace quorvane::publicspeedtest
