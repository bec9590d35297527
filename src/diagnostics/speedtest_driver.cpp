#include "diagnostics/speedtest_driver.hpp"

#include "apphealth/apphealth.hpp"
#include "common/log.hpp"
#include "platform/http/http.hpp"

namespace quorvane::diagnostics {

namespace http = platform::http;

common::Result<http::Request> noticeRequest(const std::string& baseURL, std::string_view phase,
                                            const std::string& sessionID, const std::string& apiKey) {
  auto [request, err] = velocimetro::NewRequest(
      std::nullopt, "GET", baseURL + "/api/v1/speedtest?phase=" + std::string(phase), sessionID, apiKey);
  // The answer does not matter, so its body is left unread.
  request.ReadBody = http::BodyReading::HeadersOnly;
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

  SpeedTestOutcome speed = runSpeedTest(baseURL, sessionID, apiKey, timing);
  result.Speed = speed.Speed;
  if (speed.Err) {
    result.Error = speed.Err.Message();
    common::Logf("WARN: O teste de velocidade para %s falhou: %s", url, speed.Err.Message());
    outcome.Err = speed.Err;
  }
  return outcome;
}

SpeedTestOutcome runSpeedTest(const std::string& baseURL, const std::string& sessionID, const std::string& apiKey,
                              const SpeedStepTiming& timing) {
  const http::Client notices({.Timeout = timing.NoticeTimeout});
  // Even a start notice that cannot be built leaves the measurement to run; the notices' own
  // failures do not matter.
  if (auto [start, err] = noticeRequest(baseURL, "start", sessionID, apiKey); !err) notices.Do(start);

  const velocimetro::SpeedTestConfig config{
      baseURL, sessionID, timing.PingDuration, timing.DownloadDuration, timing.UploadDuration, apiKey};
  SpeedTestOutcome outcome;
  outcome.Speed = velocimetro::Run(config);

  auto [end, endErr] = noticeRequest(baseURL, "end", sessionID, apiKey);
  if (!endErr) notices.Do(end);
  outcome.Err = std::move(endErr);
  return outcome;
}

bool quickCheckVelocimetro(const std::string& url, std::chrono::nanoseconds timeout) {
  const http::Client client({.Timeout = timeout});
  for (const char* method : {"HEAD", "GET"}) {
    auto [request, buildErr] = http::NewRequest(method, url);
    if (buildErr) return false;
    // Any answer counts, judged at its headers however slow its body.
    request.ReadBody = http::BodyReading::HeadersOnly;
    if (auto [response, err] = client.Do(request); !err) return true;
  }
  return false;
}

}  // namespace quorvane::diagnostics
