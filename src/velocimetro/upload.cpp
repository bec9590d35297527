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
// request's deadline has passed (failed body); returns the bytes the reader took.
std::int64_t feed(Pipe& pipe, Clock::time_point stopAt, Clock::time_point deadline) {
  Payload payload{};
  if (common::Error err = fillRandom(payload)) common::Logf("Erro gerando payload randomico: %s", err.Message());
  std::int64_t sent = 0;
  while (true) {
    const auto now = Clock::now();
    if (now >= deadline) {
      pipe.CloseWrite(common::Error("context deadline exceeded", common::ErrorKind::Timeout));
      return sent;
    }
    if (now >= stopAt) {
      pipe.CloseWrite();
      return sent;
    }
    const auto [written, err] = pipe.Write(std::string_view(payload.data(), payload.size()));
    sent += static_cast<std::int64_t>(written);
    if (err) {
      pipe.CloseWrite(err);
      return sent;
    }
  }
}

}  // namespace

double measureUpload(const http::Client& client, const std::string& url, const SpeedTestConfig& config,
                     ProgressQueue* progress, std::chrono::nanoseconds retryPause) {
  Pipe pipe;
  const auto now = Clock::now();
  const auto stopAt = now + config.UploadDuration;
  const auto deadline = stopAt + kUploadGrace;
  auto [request, buildErr] = NewRequest(deadline, "POST", url, config.SessionID, config.APIKey,
                                        [&pipe](char* buffer, std::size_t room) { return pipe.Read(buffer, room); });
  if (buildErr) return 0;
  request.Headers.push_back({"Content-Type", "application/octet-stream"});

  std::int64_t sent = 0;
  std::jthread writer([&] { sent = feed(pipe, stopAt, deadline); });

  const auto start = Clock::now();
  const common::Error err = sendWithRetry(client, request, &discardBody(), progress, retryPause).Err;
  const std::chrono::nanoseconds elapsed = Clock::now() - start;
  if (err) common::Logf("Upload error: %s", err.Message());
  // The exchange is over: a writer still waiting on the pipe has nobody left to take its bytes.
  pipe.CloseRead();
  writer.join();

  const std::chrono::nanoseconds divisor = std::min(elapsed, config.UploadDuration);
  return common::MegabitsPerSecond(sent, divisor);
}

}  // namespace quorvane::velocimetro
