/*
 * Compares the running version with the one the update server announces and gathers the outcome in
 * a single UpdateCheck. The local version is parsed before the request, so a malformed one costs
 * no network traffic. Each failure returns early with Err set and both flags still false; they are
 * computed only once the answer is decoded and its latest version parsed.
 */
#include <optional>

#include "common/errorf.hpp"
#include "common/format.hpp"
#include "platform/http/http.hpp"
#include "platform/semver/semver.hpp"
#include "selfupdater/updater.hpp"

namespace quorvane::selfupdater {
namespace {

namespace semver = platform::semver;

// The optional holds a version exactly when the error is empty, so callers may dereference it
// after checking the error alone.
common::Result<std::optional<semver::Version>> parseVersion(const std::string& text) {
  std::optional<semver::Version> version = semver::Parse(text);
  if (!version) return {std::nullopt, common::Errorf("versão inválida: %s", common::Quote(text))};
  return {version, {}};
}

}  // namespace

UpdateCheck checkForUpdate(const std::string& baseURL, const std::string& currentVersion,
                           std::chrono::nanoseconds timeout) {
  UpdateCheck check;
  // Set before the first return, so development builds and failed checks still report it.
  check.Current = currentVersion;
  if (currentVersion == kDevVersion) return check;

  auto [current, currentErr] = parseVersion(currentVersion);
  if (currentErr) {
    check.Err = common::Wrap(currentErr, "falha ao analisar a versão atual do cliente");
    return check;
  }

  const platform::http::Client client({.Timeout = timeout});
  // The status is judged at the headers, and only the first JSON value of a 200's body is read.
  auto [response, requestErr] = client.Do({.URL = baseURL + "/version",
                                           .MaxBodyBytes = kVersionAnswerMaxBytes,
                                           .ReadBody = platform::http::BodyReading::FirstJSONValue,
                                           .BodyWanted = [](int status) { return status == 200; }});
  // An error that came after the headers is held back until the status is judged: a 500 whose body
  // broke off is reported as status 500.
  if (requestErr && !response.HeadersDone) {
    check.Err = common::Wrap(requestErr, "não foi possível consultar a versão do servidor");
    return check;
  }
  if (response.StatusCode != 200) {
    check.Err = common::Errorf("servidor retornou status %d ao checar a versão", response.StatusCode);
    return check;
  }

  VersionInfo info;
  // A body that fails while it is read fails its decoding.
  if (common::Error decodeErr = requestErr
                                    ? std::move(requestErr)
                                    : platform::json::Decode(response.Body, info, platform::json::Trailing::Ignore)) {
    check.Err = common::Wrap(decodeErr, "falha ao decodificar a resposta de versão");
    return check;
  }

  // Stored before parsing, so a malformed version is still reported as received.
  check.Latest = info.LatestClientVersion;
  auto [latest, latestErr] = parseVersion(info.LatestClientVersion);
  if (latestErr) {
    check.Err = common::Wrap(latestErr, "falha ao analisar a versão do servidor");
    return check;
  }

  check.Available = *current < *latest;
  // A minimum that is not a version is ignored rather than blocking the client.
  if (std::optional<semver::Version> minimum = semver::Parse(info.MinClientVersion)) {
    // Independent of Available: with current and latest both 1.4.0 and a minimum of 1.5.0, this is
    // true while Available stays false.
    check.Mandatory = *current < *minimum;
  }
  return check;
}

}  // namespace quorvane::selfupdater
