#include "report/under_load.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

namespace {

// Room beyond the three phases for the test client's own limit per request.
constexpr std::chrono::seconds kClientMargin{20};

}  // namespace

report::SpeedResult Run(const SpeedTestConfig& config) { return runMeasurement(config, Tuning{}); }

report::SpeedResult runMeasurement(const SpeedTestConfig& config, const Tuning& tuning) {
  const auto start = std::chrono::steady_clock::now();
  report::SpeedResult result;
  result.Metadata = detectAddress(config.BaseURL, tuning);

  // One client for the three phases, so that latency requests reuse their connection.
  const http::Client client(
      {.Timeout = config.PingDuration + config.DownloadDuration + config.UploadDuration + kClientMargin});
  const std::string testURL = config.BaseURL + "/api/v1/speedtest";

  const LatencyFigures latency = measureLatency(client, testURL + "?phase=ping", config, tuning.PingInterval);
  result.PingMs = latency.PingMs;
  result.JitterMs = latency.JitterMs;
  result.PacketLossPercent = latency.PacketLossPercent;
  result.LatencyFailure = latency.Failure;

  // The latency during each transfer, on a connection of its own at the latency phase's rhythm.
  LoadWatch downloadWatch(testURL + "?phase=ping", config, tuning.PingInterval);
  const PhaseRate download =
      measureDownload(client, testURL + "?phase=download", config, tuning.RetryPause, &downloadWatch);
  result.DownloadMbps = download.Mbps;
  result.DownloadFailure = download.Failure;

  LoadWatch uploadWatch(testURL + "?phase=ping", config, tuning.PingInterval);
  const PhaseRate upload = measureUpload(client, testURL + "?phase=upload", config, tuning.RetryPause, &uploadWatch);
  result.UploadMbps = upload.Mbps;
  result.UploadFailure = upload.Failure;
  result.UnderLoad = report::SummarizeUnderLoad(download.Mbps, download.Load, upload.Mbps, upload.Load);

  result.TotalDuration = std::chrono::steady_clock::now() - start;
  return result;
}

}  // namespace quorvane::velocimetro
