#include "analysis/internal.hpp"
#include "analysis/labels.hpp"
#include "common/time.hpp"

namespace quorvane::analysis {

namespace {

// The nine labels of one speed test against the company's server.
struct SpeedLabels {
  StatusIndicator* Latency;
  StatusIndicator* Jitter;
  StatusIndicator* Download;
  StatusIndicator* Upload;
  StatusIndicator* PacketLoss;
  StatusIndicator* TTFB;
  StatusIndicator* DNSLookup;
  StatusIndicator* TCPConnection;
  StatusIndicator* TLSHandshake;
};

void gradeSpeedTest(const report::VelocimetroResult& result, const config::SpeedThresholds& t,
                    const SpeedLabels& labels) {
  const report::SpeedResult& speed = result.Speed;
  const report::TraceResult& trace = result.Trace;
  auto lowerIsBetter = [](double value, const config::Limits& limits) {
    return getStatus(value, limits.Warn, limits.Bad);
  };
  auto higherIsBetter = [](double value, const config::Limits& limits) {
    return getStatusHigherIsBetter(value, limits.Warn, limits.Bad);
  };
  // With every latency probe lost there is no latency to grade: 0 ms is no answer, not a good one.
  const bool latencyAnswered = speed.PacketLossPercent < 100;
  *labels.Latency = latencyAnswered ? lowerIsBetter(speed.PingMs, t.Latency) : StatusIndicator(kInfo);
  *labels.Jitter = latencyAnswered ? lowerIsBetter(speed.JitterMs, t.Jitter) : StatusIndicator(kInfo);
  *labels.Download = higherIsBetter(speed.DownloadMbps, t.Download);
  *labels.Upload = higherIsBetter(speed.UploadMbps, t.Upload);
  *labels.PacketLoss = lowerIsBetter(speed.PacketLossPercent, t.PacketLoss);
  *labels.TTFB = lowerIsBetter(common::WholeMilliseconds(trace.ServerProcessing), t.TTFB);
  *labels.DNSLookup = lowerIsBetter(common::WholeMilliseconds(trace.DNSLookup), t.DNSLookup);
  *labels.TCPConnection = lowerIsBetter(common::WholeMilliseconds(trace.TCPConnection), t.TCPConnection);
  *labels.TLSHandshake = lowerIsBetter(common::WholeMilliseconds(trace.TLSHandshake), t.TLSHandshake);
}

bool measured(const report::VelocimetroResult& result) { return result.Speed.TotalDuration.count() > 0; }

// The public speed test's own fixed limits.
constexpr double kSpeedtestPingWarn = 100, kSpeedtestPingBad = 200;
constexpr double kSpeedtestJitterWarn = 10, kSpeedtestJitterBad = 30;
constexpr double kSpeedtestDownloadWarn = 50, kSpeedtestDownloadBad = 20;
constexpr double kSpeedtestUploadWarn = 20, kSpeedtestUploadBad = 10;

// How much a busy link may add to the idle round trip: under 30 ms a call or a game does not
// notice; 200 ms or more is a queue that makes every page and call slow while anyone transfers.
constexpr double kLoadedLatencyIncreaseWarn = 30, kLoadedLatencyIncreaseBad = 200;

// The worse of the two transfers' median round trips over the idle one; information when either
// side of the comparison is missing.
StatusIndicator loadedLatencyStatus(bool idleAnswered, double idleMs, const report::UnderLoad& load) {
  const bool loadedAnswered = load.DownloadLatencyMs > 0 || load.UploadLatencyMs > 0;
  // An idle latency of 0 is one under a millisecond (the public test keeps whole ones), not a miss.
  if (!idleAnswered || !loadedAnswered) return StatusIndicator(kInfo);
  return getStatus(load.IncreaseOverMs(idleMs), kLoadedLatencyIncreaseWarn, kLoadedLatencyIncreaseBad);
}

}  // namespace

void analyzeVelocimetro(const report::VelocimetroResult& internet, const report::VelocimetroResult& estadual,
                        bool vpnDetected, const config::ThresholdTable& thresholds, report::AnalysisResults& r) {
  // The internet test's error is not looked at: a partial measurement still has a duration.
  if (measured(internet)) {
    gradeSpeedTest(internet, thresholds.Internet,
                   {&r.PublicLatencyStatus, &r.PublicJitterStatus, &r.PublicDownloadStatus, &r.PublicUploadStatus,
                    &r.PublicPacketLossStatus, &r.PublicTTFBStatus, &r.PublicDNSLookupStatus,
                    &r.PublicTCPConnectionStatus, &r.PublicTLSHandshakeStatus});
  }

  if (!estadual.Error.empty()) {
    for (StatusIndicator* label : {&r.EstadualLatencyStatus, &r.EstadualJitterStatus, &r.EstadualPacketLossStatus,
                                   &r.EstadualTTFBStatus, &r.EstadualDownloadStatus, &r.EstadualUploadStatus}) {
      *label = StatusIndicator(kInfo);
    }
  } else if (measured(estadual)) {
    gradeSpeedTest(estadual, vpnDetected ? thresholds.EstadualVPN : thresholds.Estadual,
                   {&r.EstadualLatencyStatus, &r.EstadualJitterStatus, &r.EstadualDownloadStatus,
                    &r.EstadualUploadStatus, &r.EstadualPacketLossStatus, &r.EstadualTTFBStatus,
                    &r.EstadualDNSLookupStatus, &r.EstadualTCPConnectionStatus, &r.EstadualTLSHandshakeStatus});
  }
}

void analyzeSpeedtest(const report::PublicSpeedtestResult& speedtest, report::AnalysisResults& r) {
  if (!speedtest.Error.empty()) {
    for (StatusIndicator* label : {&r.PublicSpeedtestPingStatus, &r.PublicSpeedtestJitterStatus,
                                   &r.PublicSpeedtestDownloadStatus, &r.PublicSpeedtestUploadStatus}) {
      *label = StatusIndicator(kInfo);
    }
    return;
  }
  r.PublicSpeedtestPingStatus = getStatus(speedtest.PingMs, kSpeedtestPingWarn, kSpeedtestPingBad);
  r.PublicSpeedtestJitterStatus = getStatus(speedtest.JitterMs, kSpeedtestJitterWarn, kSpeedtestJitterBad);
  r.PublicSpeedtestDownloadStatus =
      getStatusHigherIsBetter(speedtest.DownloadMbps, kSpeedtestDownloadWarn, kSpeedtestDownloadBad);
  r.PublicSpeedtestUploadStatus =
      getStatusHigherIsBetter(speedtest.UploadMbps, kSpeedtestUploadWarn, kSpeedtestUploadBad);
}

void gradeUnderLoad(report::FullReport& full) {
  for (report::SpeedResult* speed : {&full.PublicVelocimetroResult.Speed, &full.EstadualVelocimetroResult.Speed}) {
    if (!speed->UnderLoad) continue;
    speed->UnderLoad->Status = loadedLatencyStatus(speed->PacketLossPercent < 100, speed->PingMs, *speed->UnderLoad);
  }
  // The public test's latency either was measured or ended the test before any transfer.
  report::PublicSpeedtestResult& speedtest = full.PublicSpeedtestResult;
  if (speedtest.UnderLoad) {
    speedtest.UnderLoad->Status = loadedLatencyStatus(true, speedtest.PingMs, *speedtest.UnderLoad);
  }
}

}  // namespace quorvane::analysis
