/*
 * Runs the public speed test from start to end and returns the figures with an error, if there was
 * one. The steps depend on each other in order: server list, choice of a server, latency,
 * download, upload. The first failure among them stops the run, but the value keeps what was
 * gathered before it. Only the lookup of the client's own data may fail without ending the test.
 */
#include "publicspeedtest/publicspeedtest.hpp"

#include "common/log.hpp"
#include "common/time.hpp"
#include "report/under_load.hpp"

namespace quorvane::publicspeedtest {

RunResult Run() { return Run(platform::ookla::Settings{}); }

RunResult Run(const platform::ookla::Settings& settings) {
  RunResult run;
  report::PublicSpeedtestResult& result = run.Value;

  platform::ookla::Client client(settings);

  auto [user, userErr] = client.FetchUserInfo();
  const bool userKnown = !userErr;
  if (userKnown) {
    result.ClientMetadata.IP = user.IP;
    result.ClientMetadata.Isp = user.Isp;
    result.ClientMetadata.Lat = user.Lat;
    result.ClientMetadata.Lon = user.Lon;
  } else {
    // The client's details are only informative, so their loss is logged and the measurement goes
    // on.
    common::Logf("AVISO: Falha ao buscar informações do usuário (FetchUserInfo): %s", userErr.Message());
  }

  auto [servers, listErr] = client.FetchServers();
  if (listErr) {
    run.Err = common::Wrap(listErr, "falha ao buscar lista de servidores");
    return run;
  }

  auto [chosen, chooseErr] = client.ChooseServers(servers, {});
  // An empty choice is turned into an error so that the check below covers both cases, and front()
  // is reached only with at least one server.
  if (!chooseErr && chosen.empty()) chooseErr = common::Error("nenhum servidor disponível");
  if (chooseErr) {
    run.Err = common::Wrap(chooseErr, "não foi possível encontrar um servidor de teste");
    return run;
  }
  // A reference into chosen, which therefore has to stay alive and unchanged until the last
  // transfer.
  const platform::ookla::Server& server = chosen.front();
  result.ServerName = server.Name;
  result.ServerHost = server.Host;
  // Taken from the chosen server, so it has to wait for the choice; it stays unset when the client
  // lookup failed.
  if (userKnown) result.ClientMetadata.Country = server.Country;

  auto [latency, latencyErr] = client.LatencyTest(server);
  if (latencyErr) {
    // From here on a failure is recorded twice: the plain message in the field of its phase, and
    // the wrapped one as the error of the run.
    result.LatencyFailure = latencyErr.Message();
    run.Err = common::Wrap(latencyErr, "falha no teste de ping");
    return run;
  }
  result.PingMs = common::WholeMilliseconds(latency.Mean);
  result.JitterMs = common::WholeMilliseconds(latency.Jitter);

  platform::http::TransferLoad downloadLoad;
  auto [download, downloadErr] = client.DownloadTest(server, &downloadLoad);
  if (downloadErr) {
    result.DownloadFailure = downloadErr.Message();
    run.Err = common::Wrap(downloadErr, "falha no teste de download");
    return run;
  }
  result.DownloadMbps = download;

  platform::http::TransferLoad uploadLoad;
  auto [upload, uploadErr] = client.UploadTest(server, &uploadLoad);
  // What the download saw stands even when the upload failed.
  result.UnderLoad = report::SummarizeUnderLoad(download, downloadLoad, uploadErr ? 0 : upload, uploadLoad);
  // Checked only after the summary, because returning earlier would lose the load data of a
  // download that worked.
  if (uploadErr) {
    result.UploadFailure = uploadErr.Message();
    run.Err = common::Wrap(uploadErr, "falha no teste de upload");
    return run;
  }
  result.UploadMbps = upload;

  return run;
}

}  // namespace quorvane::publicspeedtest
