#include <sys/random.h>

#include <random>
#include <thread>

#include "common/format.hpp"
#include "common/log.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

namespace {

constexpr int kMaxAttempts = 4;
constexpr int kTooManyRequests = 429;

// Seeded from the kernel rather than std::random_device, whose code in the static libstdc++ of
// the release calls arc4random and so would not start on a glibc older than 2.36 (Ubuntu 22.04).
// A failed read leaves a fixed seed, which only makes the spread predictable.
std::uint64_t jitterSeed() {
  std::uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) seed = 0;
  return seed;
}

// The pause after a 429 on the given attempt: the first pause doubled per attempt, plus up
// to a quarter more at random so that clients turned away together do not return together.
std::chrono::nanoseconds backoff(std::chrono::nanoseconds firstPause, int attempt) {
  const std::chrono::nanoseconds wait = firstPause * (std::int64_t{1} << attempt);
  const std::int64_t spread = wait.count() / 4;
  if (spread <= 0) return wait;
  thread_local std::mt19937_64 generator{jitterSeed()};
  std::uniform_int_distribution<std::int64_t> extra(0, spread - 1);
  return wait + std::chrono::nanoseconds(extra(generator));
}

// True when an answer came back (its headers complete), even if its body was cut afterwards.
bool answered(const http::Response& response, const common::Error& err) { return !err || response.StatusCode != 0; }

}  // namespace

common::Result<http::Response> sendWithRetry(const http::Client& client, const http::Request& request,
                                             const http::BodySink* sink, std::chrono::nanoseconds firstPause) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    auto [response, err] = sink != nullptr ? client.Do(request, *sink) : client.Do(request);
    // A body handed to a sink counts up to where it was cut; a collected one is the answer itself,
    // and one cut short is no answer to read.
    if (!answered(response, err) || (err && sink == nullptr)) return {std::move(response), err};
    if (response.StatusCode != kTooManyRequests) return {std::move(response), common::Error()};

    const std::chrono::nanoseconds wait = backoff(firstPause, attempt);
    common::Logf("WARN (velocimetro): Recebido HTTP 429. Aguardando %s antes de tentar novamente.",
                 common::FormatDuration(wait));
    const auto resume = std::chrono::steady_clock::now() + wait;
    if (request.Deadline && *request.Deadline < resume) {
      std::this_thread::sleep_until(*request.Deadline);
      return {std::move(response), common::Error("context deadline exceeded", common::ErrorKind::Timeout)};
    }
    std::this_thread::sleep_until(resume);
  }
  return {http::Response{}, common::Errorf("servidor continua ocupado após %d tentativas (HTTP 429)", kMaxAttempts)};
}

}  // namespace quorvane::velocimetro
