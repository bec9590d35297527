#include <memory>

#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

namespace {

// Room beyond the three phases for the test client's own limit per request.
constexpr std::chrono::seconds kClientMargin{20};

}  // namespace

Measurement Run(const SpeedTestConfig& config, ProgressQueue* progress) {
  return runMeasurement(config, progress, Tuning{});
}

Measurement runMeasurement(const SpeedTestConfig& config, ProgressQueue* progress, const Tuning& tuning) {
  const auto start = std::chrono::steady_clock::now();
  // Whoever reads the queue waits for the close: it must come on every path, a throw included.
  const std::unique_ptr<ProgressQueue, decltype([](ProgressQueue* queue) { queue->Close(); })> closeProgress(progress);
  Measurement measurement;
  Result& result = measurement.Speed;

  notify(progress, "init", "Identificando IP de conexão...");
  result.Metadata = detectAddress(config.BaseURL, progress, tuning);

  // One client for the three phases, so that latency requests reuse their connection.
  const http::Client client(
      {.Timeout = config.PingDuration + config.DownloadDuration + config.UploadDuration + kClientMargin});
  const std::string testURL = config.BaseURL + "/api/v1/speedtest";

  notify(progress, "ping", "Iniciando medição de latência...");
  const LatencyFigures latency = measureLatency(client, testURL + "?phase=ping", config, tuning.PingInterval);
  result.PingMs = latency.PingMs;
  result.JitterMs = latency.JitterMs;
  result.PacketLossPercent = latency.PacketLossPercent;
  result.LatencyFailure = latency.Failure;

  notify(progress, "download", "Iniciando medição de download...");
  const PhaseRate download = measureDownload(client, testURL + "?phase=download", config, progress, tuning.RetryPause);
  result.DownloadMbps = download.Mbps;
  result.DownloadFailure = download.Failure;

  notify(progress, "upload", "Iniciando medição de upload...");
  const PhaseRate upload = measureUpload(client, testURL + "?phase=upload", config, progress, tuning.RetryPause);
  result.UploadMbps = upload.Mbps;
  result.UploadFailure = upload.Failure;

  result.TotalDuration = std::chrono::steady_clock::now() - start;
  return measurement;
}

}  // namespace quorvane::velocimetro
