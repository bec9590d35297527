#include "apphealth/apphealth.hpp"

#include <string_view>

#include "apphealth/phases.hpp"
#include "platform/http/http.hpp"

namespace quorvane::apphealth {

namespace {

namespace http = platform::http;

// One client for every trace: each request opens its own connection so that every phase is
// measured, redirects are answers in their own right, and no proxy stands in between. The
// time limit travels with each request, so the client holds no per-call state.
const http::Client& tracingClient() {
  static const http::Client client(http::ClientOptions{
      .Timeout = std::chrono::nanoseconds{0},
      .FollowRedirects = false,
      .HTTPSRedirectsOnly = false,
      .KeepAlive = false,
      .ProxyFromEnvironment = false,
  });
  return client;
}

}  // namespace

TraceOutcome RunTrace(const std::string& url, std::chrono::nanoseconds timeout, const std::string& sessionID,
                      const std::string& apiKey) {
  auto [request, err] = http::NewRequest("GET", url);
  if (err)
    return {
        {}, {}, common::Wrap(err, "TECHNICAL_ERROR: falha ao criar request para " + url, common::ErrorKind::Technical)};
  http::AddSessionHeaders(request, sessionID, apiKey);

  const auto start = std::chrono::steady_clock::now();
  request.Deadline = start + timeout;
  // The body only needs to arrive; it is dropped as it comes.
  const auto [response, sendErr] = tracingClient().Do(request, [](std::string_view) { return true; });
  ExchangeFacts facts = exchangeFacts(url, response, static_cast<bool>(sendErr));
  // No status means no answer at all; a body cut short still counts as an answer.
  if (sendErr && response.StatusCode == 0) return {{}, std::move(facts), sendErr};
  const auto total = std::chrono::steady_clock::now() - start;
  return {tracePhases(response.Phases, total, !hostIsIPLiteral(url)), std::move(facts), {}};
}

}  // namespace quorvane::apphealth
