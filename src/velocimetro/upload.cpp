#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/log.hpp"
#include "common/rate.hpp"
#include "velocimetro/phases.hpp"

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

// The body: one random payload again and again, as much as the transport asks for at a time, until
// the upload time is over (end of body). It is read on the transport's own thread: handing each
// payload over from another thread cost two thread switches per 64 KiB, and left a remnant of a
// few bytes for a chunk of its own each time the transport's buffer was smaller than the payload.
class RepeatedPayload {
 public:
  explicit RepeatedPayload(Clock::time_point stopAt) : payload_(std::make_unique<Payload>()), stopAt_(stopAt) {
    if (common::Error err = fillRandom(*payload_)) common::Logf("Erro gerando payload randomico: %s", err.Message());
  }

  std::ptrdiff_t Read(char* buffer, std::size_t room) {
    if (Clock::now() >= stopAt_) return 0;
    for (std::size_t filled = 0; filled < room;) {
      const std::size_t length = std::min(room - filled, payload_->size() - offset_);
      std::memcpy(buffer + filled, payload_->data() + offset_, length);
      filled += length;
      offset_ = (offset_ + length) % payload_->size();
    }
    return static_cast<std::ptrdiff_t>(room);
  }

 private:
  std::unique_ptr<Payload> payload_;
  std::size_t offset_ = 0;
  Clock::time_point stopAt_;
};

}  // namespace

PhaseRate measureUpload(const http::Client& client, const std::string& url, const SpeedTestConfig& config,
                        std::chrono::nanoseconds retryPause, LoadWatch* watch) {
  const auto stopAt = Clock::now() + config.UploadDuration;
  RepeatedPayload body(stopAt);
  auto [request, buildErr] = NewRequest(stopAt + kUploadGrace, "POST", url, config.SessionID, config.APIKey,
                                        [&body](char* buffer, std::size_t room) { return body.Read(buffer, room); });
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
