#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "common/log.hpp"
#include "common/rate.hpp"
#include "velocimetro/phases.hpp"
#include "velocimetro/pipe.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPayloadSize = 64 * 1024;
constexpr std::chrono::seconds kUploadGrace{5};

using Payload = std::array<char, kPayloadSize>;

// Random bytes, so that nothing on the way can compress them.
common::Error fillRandom(Payload& payload) {
  std::size_t filled = 0;
  while (filled < payload.size()) {
    const ssize_t got = getrandom(payload.data() + filled, payload.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return common::Error(std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return common::Error();
}

// Feeds the same payload into the pipe until the upload time is over (end of body) or the
// request's deadline has passed (failed body).
void feed(Pipe& pipe, Clock::time_point stopAt, Clock::time_point deadline) {
  Payload payload{};
  if (common::Error err = fillRandom(payload)) common::Logf("Erro gerando payload randomico: %s", err.Message());
  while (true) {
    const auto now = Clock::now();
    if (now >= deadline) {
      pipe.CloseWrite(common::Error("context deadline exceeded", common::ErrorKind::Timeout));
      return;
    }
    if (now >= stopAt) {
      pipe.CloseWrite();
      return;
    }
    if (common::Error err = pipe.Write(std::string_view(payload.data(), payload.size())).Err) {
      pipe.CloseWrite(err);
      return;
    }
  }
}

}  // namespace

PhaseRate measureUpload(const http::Client& client, const std::string& url, const SpeedTestConfig& config,
                        std::chrono::nanoseconds retryPause, LoadWatch* watch) {
  Pipe pipe;
  const auto now = Clock::now();
  const auto stopAt = now + config.UploadDuration;
  const auto deadline = stopAt + kUploadGrace;
  auto [request, buildErr] = NewRequest(deadline, "POST", url, config.SessionID, config.APIKey,
                                        [&pipe](char* buffer, std::size_t room) { return pipe.Read(buffer, room); });
  if (buildErr) return {0, buildErr.Message(), finish(watch)};
  request.Headers.push_back({"Content-Type", "application/octet-stream"});
  if (watch) watch->Attach(request);

  std::jthread writer([&] { feed(pipe, stopAt, deadline); });

  auto [response, err] = sendWithRetry(client, request, &discardBody(), retryPause);
  if (err) common::Logf("Upload error: %s", err.Message());
  // The exchange is over: a writer still waiting on the pipe has nobody left to take its bytes.
  pipe.CloseRead();
  writer.join();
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
