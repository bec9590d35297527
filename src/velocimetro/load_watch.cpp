/*
 * Observes the link while a transfer runs, pairing sampled round trips with the counters of the
 * transfer's own connection.
 */
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

LoadWatch::LoadWatch(std::string pingURL, const SpeedTestConfig& config, std::chrono::nanoseconds interval)
    : probeClient_({.Timeout = common::kLoadedProbeLimit}),
      sampler_([this, url = std::move(pingURL), config] { return probeLatency(probeClient_, url, config).Latency; },
               interval) {}

// The callback keeps a pointer to this watch, which must therefore outlive the sending of the
// request.
void LoadWatch::Attach(http::Request& request) {
  request.WatchTransport = [this](std::shared_ptr<const http::TransportCounter> connection) {
    connection_.Seen(std::move(connection));
  };
}

http::TransferLoad LoadWatch::Finish() { return {.RoundTrips = sampler_.Stop(), .Transfer = connection_.Finish()}; }

}  // namespace quorvane::velocimetro
