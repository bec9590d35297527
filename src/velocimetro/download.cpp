#include "common/rate.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

PhaseRate measureDownload(const http::Client& client, const std::string& url, const SpeedTestConfig& config,
                          std::chrono::nanoseconds retryPause, LoadWatch* watch) {
  const auto deadline = std::chrono::steady_clock::now() + config.DownloadDuration;
  auto [request, buildErr] = NewRequest(deadline, "GET", url, config.SessionID, config.APIKey);
  if (buildErr) return {0, buildErr.Message(), finish(watch)};
  // The bytes that crossed the link are counted, never what a compressed body inflates to.
  request.Headers.push_back({"Accept-Encoding", "identity"});
  if (watch) watch->Attach(request);

  const auto start = std::chrono::steady_clock::now();
  // Dropped as it arrives; a body cut by the deadline still counts up to the cut.
  const auto [response, err] = sendWithRetry(client, request, &discardBody(), retryPause);
  const auto end = std::chrono::steady_clock::now();
  http::TransferLoad load = finish(watch);
  if (err) return {0, phaseFailure(response, err), std::move(load)};
  return {common::MegabitsPerSecond(response.BodyBytes, end - start), phaseFailure(response, err), std::move(load)};
}

}  // namespace quorvane::velocimetro
