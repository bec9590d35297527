#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

namespace {

// A probe that takes longer than this is lost; it also bounds how long Finish may wait for one.
constexpr std::chrono::seconds kProbeLimit{5};

}  // namespace

LoadWatch::LoadWatch(std::string pingURL, const SpeedTestConfig& config, std::chrono::nanoseconds interval)
    : probeClient_({.Timeout = kProbeLimit}),
      sampler_([this, url = std::move(pingURL), config] { return probeLatency(probeClient_, url, config).Latency; },
               interval) {}

void LoadWatch::Attach(http::Request& request) {
  request.WatchTransport = [this](std::shared_ptr<const http::TransportCounter> connection) {
    connection_.Seen(std::move(connection));
  };
}

http::TransferLoad LoadWatch::Finish() {
  http::TransferLoad load{.RoundTrips = sampler_.Stop(), .Transfer = std::nullopt};
  load.Transfer = connection_.Finish();
  return load;
}

}  // namespace quorvane::velocimetro
