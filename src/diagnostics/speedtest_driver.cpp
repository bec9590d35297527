/*
 * Checks that one speed-test server can be reached and measures the connection through it. A trace
 * of the URL comes first and its failure ends the run; otherwise the URL is cut down to its base,
 * and the measurement runs between a start and an end notice. Failure texts are stored in the
 * result, while the error itself travels beside it in the outcome.
 */
#include "diagnostics/speedtest_driver.hpp"

#include "apphealth/apphealth.hpp"
#include "common/log.hpp"
#include "platform/http/http.hpp"

namespace quorvane::diagnostics {

namespace http = platform::http;

namespace {

// The server only takes note of a notice: neither its answer nor its failure changes the
// measurement, so both are dropped.
void sendNotice(const http::Client& client, const http::Request& notice) { (void)client.Do(notice); }

}  // namespace

common::Result<http::Request> noticeRequest(const std::string& baseURL, std::string_view phase,
                                            const std::string& sessionID, const std::string& apiKey) {
  auto [request, err] = velocimetro::NewRequest(
      std::nullopt, "GET", baseURL + "/api/v1/speedtest?phase=" + std::string(phase), sessionID, apiKey);
  // The answer does not matter, so its body is left unread.
  request.ReadBody = http::BodyReading::HeadersOnly;
  // The request is returned even when building it failed, so callers must look at the error before
  // sending it.
  return {std::move(request), std::move(err)};
}

VelocimetroOutcome runVelocimetroSuite(const std::string& url, const std::string& sessionID, const std::string& apiKey,
                                       const SpeedStepTiming& timing) {
  VelocimetroOutcome outcome;
  report::VelocimetroResult& result = outcome.Result;

  const apphealth::TraceOutcome trace = apphealth::RunTrace(url, timing.PreTestTimeout, sessionID, apiKey);
  if (trace.Err) {
    common::Logf("WARN: O teste de trace (pré-teste) para %s falhou: %s", url, trace.Err.Message());
    result.Error = trace.Err.Message();
    outcome.Err = trace.Err;
    // A Technical error leaves the flag false, since it does not count as silence of the server;
    // every other kind of trace error sets it.
    outcome.ServerUnanswered = !trace.Err.Is(common::ErrorKind::Technical);
    return outcome;
  }
  result.Trace = trace.Trace;

  auto [baseURL, parseErr] = velocimetro::GetBaseURL(url);
  if (parseErr) {
    result.Error = parseErr.Message();
    outcome.Err = common::Wrap(parseErr, "URL inválida para teste de velocidade");
    return outcome;
  }

  auto [speed, speedErr] = runSpeedTest(baseURL, sessionID, apiKey, timing);
  // Stored before the error is checked, because runSpeedTest returns its measurement together with
  // an end-notice error; the result can then hold both Speed and Error.
  result.Speed = std::move(speed);
  if (speedErr) {
    result.Error = speedErr.Message();
    common::Logf("WARN: O teste de velocidade para %s falhou: %s", url, speedErr.Message());
    outcome.Err = speedErr;
  }
  return outcome;
}

common::Result<report::SpeedResult> runSpeedTest(const std::string& baseURL, const std::string& sessionID,
                                                 const std::string& apiKey, const SpeedStepTiming& timing) {
  const http::Client notices({.Timeout = timing.NoticeTimeout});
  // Even a start notice that cannot be built leaves the measurement to run.
  if (auto [start, err] = noticeRequest(baseURL, "start", sessionID, apiKey); !err) sendNotice(notices, start);

  const velocimetro::SpeedTestConfig config{
      baseURL, sessionID, timing.PingDuration, timing.DownloadDuration, timing.UploadDuration, apiKey};
  report::SpeedResult speed = velocimetro::Run(config);

  auto [end, endErr] = noticeRequest(baseURL, "end", sessionID, apiKey);
  if (!endErr) sendNotice(notices, end);
  return {std::move(speed), std::move(endErr)};
}

bool quickCheckVelocimetro(const std::string& url, std::chrono::nanoseconds timeout) {
  const http::Client client({.Timeout = timeout});
  for (const char* method : {"HEAD", "GET"}) {
    auto [request, buildErr] = http::NewRequest(method, url);
    // A URL that cannot form a HEAD request ends the check at once, without trying GET.
    if (buildErr) return false;
    // Any answer counts, judged at its headers however slow its body.
    request.ReadBody = http::BodyReading::HeadersOnly;
    // A failed HEAD falls through to GET, so with the default limit of 3 s a silent server can
    // hold the caller for about 6 s.
    if (auto [response, err] = client.Do(request); !err) return true;
  }
  return false;
}

}  // namespace quorvane::diagnostics
