/*
 * Sends a report to the server by HTTP POST and repeats failed attempts with growing pauses.
 * Upload supplies a real thread sleep to uploadWith, which encodes the report once and hands the
 * same text to performSingleUpload on each attempt. That function turns one exchange into an
 * answer or an error, and the presence of an error alone decides whether the loop goes on.
 */
#include "report/uploader.hpp"

#include <algorithm>
#include <thread>

#include "common/errorf.hpp"
#include "common/format.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "report/json_fields.hpp"

namespace quorvane::report {

namespace http = platform::http;

namespace {

// The server's answer is a short JSON object; a longer one is no answer of this server.
constexpr std::size_t kUploadAnswerMaxBytes = 1 << 20;

}  // namespace

common::Result<APIResponse> performSingleUpload(const http::Client& client, const std::string& url,
                                                const std::string& body, const std::string& apiKey,
                                                const std::string& clientVersion) {
  auto [request, buildErr] = http::NewRequest("POST", url);
  if (buildErr) return {{}, common::Wrap(buildErr, "erro ao criar requisição")};
  request.Headers = {
      {"Content-Type", "application/json"},
      {"Authorization", "Bearer " + apiKey},
      {"X-Client-Version", clientVersion},
  };
  request.Body = body;
  request.MaxBodyBytes = kUploadAnswerMaxBytes;

  auto [response, sendErr] = client.Do(request);
  // HeadersDone tells a failure while reading the answer from one before its headers were
  // complete.
  if (sendErr) return {{}, common::Wrap(sendErr, response.HeadersDone ? "erro ao ler resposta" : "erro de conexão")};

  const bool accepted = response.StatusCode >= 200 && response.StatusCode <= 299;
  APIResponse answer;
  // Decode gives an error, so this branch handles a body that is not the expected JSON. The answer
  // is reset because decoding may have filled some fields, and the raw body becomes the message.
  if (json::Decode(response.Body, answer)) {
    answer = APIResponse{};
    answer.Message = response.Body;
    // A 2xx answer that is not JSON still means the server took the report.
    if (accepted) answer.Success = true;
  }
  // A decoded 2xx answer keeps its own success value, so callers must check Success even when
  // there is no error.
  if (accepted) return {answer, {}};
  // Both refusals differ only in wording; uploadWith retries after either.
  if (response.StatusCode == 429 || response.StatusCode >= 500) {
    return {{}, common::Errorf("servidor ocupado ou instável (%d): %s", response.StatusCode, answer.Message)};
  }
  return {{}, common::Errorf("envio rejeitado (%d): %s", response.StatusCode, answer.Message)};
}

common::Result<APIResponse> uploadWith(const std::string& serverURL, const std::string& apiKey,
                                       const std::string& clientVersion, int attempts, const UploadNotice& notice,
                                       const AnalyzedReport& report, const Sleeper& sleep) {
  common::Result<std::string> body = json::Encode(report, json::Form::Compact);
  if (body.Err) return {{}, common::Wrap(body.Err, "falha ao converter relatório para JSON")};

  const http::Client client({.Timeout = kUploadAttemptTimeout});
  const std::string url = serverURL + "/report";
  if (attempts < 1) attempts = kDefaultUploadAttempts;
  common::Error last;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    common::Result<APIResponse> result = performSingleUpload(client, url, body.Value, apiKey, clientVersion);
    if (!result.Err) return result;
    last = result.Err;
    // No notice or pause follows the last attempt, since nothing comes after it.
    if (attempt == attempts) break;
    // The pause doubles from 1 s: four failed attempts wait 1, 2 and 4 s, 7 s in all. Capping the
    // shift at 30 keeps the pause, about 1.07e18 ns, within 64 bits however many attempts are
    // asked for.
    const std::chrono::nanoseconds pause = std::chrono::seconds(1LL << std::min(attempt - 1, 30));
    if (notice) {
      notice(fmt::sprintf("Falha no envio (Tentativa %d/%d): %s. Retentando em %s...", attempt, attempts,
                          last.Message(), common::FormatDuration(pause)));
    }
    sleep(pause);
  }
  return {{}, common::Wrap(last, fmt::sprintf("falha após %d tentativas. Último erro", attempts))};
}

common::Result<APIResponse> Upload(const std::string& serverURL, const std::string& apiKey,
                                   const std::string& clientVersion, int attempts, const UploadNotice& notice,
                                   const AnalyzedReport& report) {
  return uploadWith(serverURL, apiKey, clientVersion, attempts, notice, report,
                    [](std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); });
}

}  // namespace quorvane::report
