#include "deephealth/inspection.hpp"

#include <string>
#include <thread>

#include <fmt/printf.h>

#include "platform/http/http.hpp"

namespace quorvane::deephealth {

namespace {

namespace http = platform::http;
using std::chrono::nanoseconds;

constexpr std::int64_t kDefaultWorkers = 5;
constexpr std::int64_t kDefaultHits = 30;
// Without a configured pause the hits follow each other almost at once.
constexpr nanoseconds kDefaultPause{1000};
constexpr nanoseconds kDefaultRequestTimeout = std::chrono::seconds(10);

std::int64_t wholeMillis(nanoseconds d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// One recorded request. The status is judged at the headers; the body is read only when a text
// is expected in it and the status is a success.
report::DeepHealthHitDetail hit(const http::Client& client, const config::DeepCheckEntry& endpoint) {
  report::DeepHealthHitDetail detail;
  detail.Timestamp = common::Time::Now();
  const auto start = std::chrono::steady_clock::now();

  const bool wantBody = !endpoint.ExpectedString.empty();
  // A body read for its text is collected up to the client's default cap, so that an endless or
  // inflating one fails its read instead of growing without bound.
  http::Request request{.Method = "GET", .URL = endpoint.URL};
  if (wantBody) {
    request.BodyWanted = [](int status) { return status >= 200 && status <= 299; };
  } else {
    request.ReadBody = http::BodyReading::HeadersOnly;
  }
  const auto [response, err] = client.Do(request);
  // A failure with a redirect in hand is a redirect that could not be followed (a loop, a bad
  // location): no answer arrived, just as when nothing came back at all.
  const bool redirectFailed = err && response.StatusCode >= 300 && response.StatusCode <= 399;
  if (response.StatusCode == 0 || redirectFailed) {
    detail.ResponseTimeMs = wholeMillis(std::chrono::steady_clock::now() - start);
    detail.Error = err.Message();
    return detail;
  }
  // The answer's time ends with its header block, whatever became of its body.
  detail.ResponseTimeMs = wholeMillis(response.Phases.HeadersDone);
  detail.StatusCode = response.StatusCode;

  if (response.StatusCode < 200 || response.StatusCode > 299) {
    detail.Error = fmt::sprintf("status code inesperado: %d", response.StatusCode);
    return detail;
  }
  detail.IsUp = true;
  if (!wantBody) {
    detail.BodyMatch = true;
    return detail;
  }
  if (err) {
    detail.Error = fmt::sprintf("falha ao ler o corpo da resposta: %s", err.Message());
    return detail;
  }
  detail.BodyMatch = response.Body.find(endpoint.ExpectedString) != std::string::npos;
  if (!detail.BodyMatch) detail.Error = "corpo da resposta não contém a string esperada";
  return detail;
}

}  // namespace

Settings effectiveSettings(const config::DeepCatalogue& catalogue) {
  return Settings{
      .Workers = catalogue.NumWorkers > 0 ? catalogue.NumWorkers : kDefaultWorkers,
      .Hits = catalogue.HitCount > 0 ? catalogue.HitCount : kDefaultHits,
      .Pause = catalogue.InterHitDelayMs > 0 ? nanoseconds(std::chrono::milliseconds(catalogue.InterHitDelayMs))
                                             : kDefaultPause,
  };
}

common::Result<report::DeepHealthResult> inspectEndpoint(const config::DeepCheckEntry& endpoint, std::int64_t hits,
                                                         nanoseconds pause) {
  report::DeepHealthResult series;
  series.URL = endpoint.URL;
  series.Hits.reserve(static_cast<std::size_t>(hits));
  if (common::Error err = http::ValidateURL(endpoint.URL)) {
    err =
        common::Wrap(err, "TECHNICAL_ERROR: URL inválida no DeepHealth " + endpoint.URL, common::ErrorKind::Technical);
    // Nothing can be sent, so there is nothing to wait for: every hit carries the failure at once.
    for (std::int64_t i = 0; i < hits; ++i) {
      report::DeepHealthHitDetail& detail = series.Hits.emplace_back();
      detail.Timestamp = common::Time::Now();
      detail.Error = err.Message();
    }
    return {std::move(series), std::move(err)};
  }
  const nanoseconds timeout = endpoint.Timeout != nanoseconds::zero() ? endpoint.Timeout : kDefaultRequestTimeout;
  const http::Client client(http::ClientOptions{.Timeout = timeout});

  // The warm-up opens the connection and fills caches; its outcome is not part of the series.
  hit(client, endpoint);
  for (std::int64_t i = 0; i < hits; ++i) {
    if (i > 0) std::this_thread::sleep_for(pause);
    series.Hits.push_back(hit(client, endpoint));
  }
  return {std::move(series), {}};
}

}  // namespace quorvane::deephealth
