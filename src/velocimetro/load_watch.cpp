#include "common/time.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

namespace {

// A probe that takes longer than this is lost; it also bounds how long Finish may wait for one.
constexpr std::chrono::seconds kProbeLimit{5};

double percentOf(std::int64_t part, std::int64_t whole) {
  return whole <= 0 ? 0 : static_cast<double>(part) / static_cast<double>(whole) * 100;
}

}  // namespace

LoadWatch::LoadWatch(std::string pingURL, const SpeedTestConfig& config, std::chrono::nanoseconds interval)
    : probeClient_({.Timeout = kProbeLimit}),
      sampler_([this, url = std::move(pingURL), config] { return probeLatency(probeClient_, url, config).Latency; },
               interval) {}

void LoadWatch::Attach(http::Request& request) {
  request.WatchTransport = [this](std::shared_ptr<const http::TransportCounter> connection) {
    atStart_ = connection->Sample();
    connection_ = std::move(connection);
  };
}

PhaseLoad LoadWatch::Finish() {
  PhaseLoad load{.RoundTrips = sampler_.Stop(), .Transfer = std::nullopt};
  if (!connection_ || !atStart_ || !atStart_->Health) return load;
  const std::optional<http::TransportSample> atEnd = connection_->Sample();
  connection_.reset();
  if (!atEnd || !atEnd->Health) return load;
  load.Transfer = http::Between(*atStart_->Health, *atEnd->Health);
  return load;
}

std::optional<report::UnderLoad> underLoad(const PhaseRate& download, const PhaseRate& upload) {
  const bool downloaded = download.Mbps > 0;
  const bool uploaded = upload.Mbps > 0;
  if (!downloaded && !uploaded) return std::nullopt;
  report::UnderLoad record;
  std::chrono::nanoseconds minRTT{0};
  auto lowerMinRTT = [&minRTT](std::chrono::nanoseconds seen) {
    if (seen.count() > 0 && (minRTT.count() == 0 || seen < minRTT)) minRTT = seen;
  };
  if (downloaded) {
    const common::LatencySpread spread = common::Spread(download.Load.RoundTrips);
    record.DownloadLatencyMs = spread.MedianMs;
    record.DownloadLatencyP90Ms = spread.P90Ms;
    if (const auto& transfer = download.Load.Transfer) {
      record.DownloadLossPercent = percentOf(transfer->OutOfOrderIn, transfer->DataSegmentsIn);
      lowerMinRTT(transfer->MinRTT);
    }
  }
  if (uploaded) {
    const common::LatencySpread spread = common::Spread(upload.Load.RoundTrips);
    record.UploadLatencyMs = spread.MedianMs;
    record.UploadLatencyP90Ms = spread.P90Ms;
    if (const auto& transfer = upload.Load.Transfer) {
      record.UploadRetransmitPercent = percentOf(transfer->BytesRetransmitted, transfer->BytesSent);
      record.SmoothedRTTMs = common::WholeMicrosecondsAsMilliseconds(transfer->SmoothedRTT);
      lowerMinRTT(transfer->MinRTT);
    }
  }
  record.MinRTTMs = common::WholeMicrosecondsAsMilliseconds(minRTT);
  return record;
}

}  // namespace quorvane::velocimetro
