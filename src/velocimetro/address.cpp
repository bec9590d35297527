#include "common/log.hpp"
#include "platform/json/json.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;
namespace json = platform::json;

namespace {

constexpr const char* kUserAgent = "QuorvaneVelocimetro/1.0 (Quorvane Cliente; Kavrelo)";
// The address answer is a small JSON object; anything longer is not one.
constexpr std::size_t kAddressAnswerMaxBytes = 64 << 10;

std::string withoutTrailingSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// An answer whose body could not be read whole, told by what stopped it.
common::Error unreadAnswer(const common::Error& err) {
  if (err.Is(common::ErrorKind::Timeout)) return common::Wrap(err, "tempo esgotado ao ler a resposta");
  if (err.Is(common::ErrorKind::TooLarge)) return common::Wrap(err, "resposta grande demais");
  return common::Wrap(err, "falha ao ler a resposta");
}

}  // namespace

report::NetworkMetadata detectAddress(const std::string& baseURL, const Tuning& tuning) {
  const std::string url = withoutTrailingSlashes(baseURL) + "/api/v1/whatsmyip";
  const http::Client client({.Timeout = tuning.AddressTimeout});
  // A plain request: the address must not depend on the session or the key.
  auto [request, buildErr] = http::NewRequest("GET", url);
  request.MaxBodyBytes = kAddressAnswerMaxBytes;
  // Only the first JSON value of the answer is read; whatever follows it stays unread.
  request.ReadBody = http::BodyReading::FirstJSONValue;
  // The status is judged at the headers: a refusal's body, however slow, is not read.
  request.BodyWanted = [](int status) { return status == 200; };
  if (buildErr) {
    common::Logf("WARN (velocimetro): Erro ao criar request público: %s", buildErr.Message());
    return {};
  }
  request.Headers.push_back({"User-Agent", kUserAgent});

  const auto [response, sendErr] = sendWithRetry(client, request, nullptr, tuning.RetryPause);
  if (sendErr) {
    const common::Error err = response.HeadersDone ? unreadAnswer(sendErr) : sendErr;
    common::Logf("WARN (velocimetro): Falha ao detectar IP (%s): %s", url, err.Message());
    return {};
  }
  if (response.StatusCode != 200) {
    common::Logf("WARN (velocimetro): Endpoint público (%s) retornou status %d", url, response.StatusCode);
    return {};
  }
  WhatsMyIPResponse answer;
  if (common::Error err = json::Decode(response.Body, answer, json::Trailing::Ignore)) {
    common::Logf("WARN (velocimetro): Erro ao decodificar JSON: %s", err.Message());
    return {};
  }
  report::NetworkMetadata metadata;
  metadata.DetectedIP = answer.DetectedIP;
  metadata.XForwardedFor = answer.XForwardedFor;
  metadata.XRealIP = answer.XRealIP;
  return metadata;
}

}  // namespace quorvane::velocimetro
