#include "common/log.hpp"
#include "common/rate.hpp"
#include "velocimetro/phases.hpp"
#include "velocimetro/upload_body.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

namespace {

constexpr std::chrono::seconds kUploadGrace{5};

}  // namespace

PhaseRate measureUpload(const http::Client& client, const std::string& url, const SpeedTestConfig& config,
                        std::chrono::nanoseconds retryPause, LoadWatch* watch) {
  const auto stopAt = UploadBody::Clock::now() + config.UploadDuration;
  UploadBody body(stopAt);
  auto [request, buildErr] = NewRequest(
      stopAt + kUploadGrace, "POST", url, config.SessionID, config.APIKey,
      [&body](char* buffer, std::size_t room) { return static_cast<std::ptrdiff_t>(body.Read(buffer, room)); });
  if (buildErr) return {0, buildErr.Message(), finish(watch)};
  request.Headers.push_back({"Content-Type", "application/octet-stream"});
  if (watch) watch->Attach(request);

  auto [response, err] = sendWithRetry(client, request, &discardBody(), retryPause);
  if (err) common::Logf("Upload error: %s", err.Message());
  http::TransferLoad load = finish(watch);
  // Without an answer nothing says how much of what left reached the server.
  if (err) return {0, phaseFailure(response, err), std::move(load)};

  // Bytes the transport sent, over the answering attempt's time until the server answered: the
  // server answers once it has read the whole body, so bytes still in buffers when the body
  // ended are paid for by the wait for the answer. The whole exchange stands for that time, as
  // curl's first-byte timer of a POST stops when the request goes out, and the answer is short.
  return {common::MegabitsPerSecond(response.UploadedBytes, response.Phases.Finished), phaseFailure(response, err),
          std::move(load)};
}

}  // namespace quorvane::velocimetro
