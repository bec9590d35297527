#include "common/rate.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

PhaseRate measureDownload(const http::Client& client, const std::string& url, const SpeedTestConfig& config,
                          std::chrono::nanoseconds retryPause) {
  const auto deadline = std::chrono::steady_clock::now() + config.DownloadDuration;
  auto [request, buildErr] = NewRequest(deadline, "GET", url, config.SessionID, config.APIKey);
  if (buildErr) return {0, buildErr.Message()};
  // The bytes that crossed the link are counted, never what a compressed body inflates to.
  request.Headers.push_back({"Accept-Encoding", "identity"});

  const auto start = std::chrono::steady_clock::now();
  // Dropped as it arrives; a body cut by the deadline still counts up to the cut.
  const auto [response, err] = sendWithRetry(client, request, &discardBody(), retryPause);
  if (err) return {0, phaseFailure(response, err)};
  return {common::MegabitsPerSecond(response.BodyBytes, std::chrono::steady_clock::now() - start),
          phaseFailure(response, err)};
}

}  // namespace quorvane::velocimetro
