/*
 * Turns the text of a version answer into a VersionInfo, parsing it whole and then picking out two
 * text fields by key. Missing or null fields stay empty, while malformed JSON or a value of the
 * wrong kind yields an error and an empty result.
 */
#include <cctype>
#include <string>

#include <nlohmann/json.hpp>

#include "selfupdater/updater.hpp"

namespace quorvane::selfupdater {
namespace {

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// An exact key wins over one differing in case. Among several inexact ones the first in the
// object's sorted order is taken, so "LATEST_CLIENT_VERSION" beats "Latest_Client_Version". The
// pointer refers into the object and must not outlive it.
const nlohmann::json* findMember(const nlohmann::json& object, std::string_view key) {
  if (auto exact = object.find(key); exact != object.end()) return &*exact;
  for (const auto& [name, value] : object.items()) {
    if (equalFold(name, key)) return &value;
  }
  return nullptr;
}

common::Error readText(const nlohmann::json& object, std::string_view key, std::string& field) {
  const nlohmann::json* value = findMember(object, key);
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_string()) {
    return common::Errorf("o campo %s deve ser um texto, mas é %s", key, value->type_name());
  }
  field = value->get<std::string>();
  return {};
}

}  // namespace

std::pair<VersionInfo, common::Error> decodeVersionInfo(std::string_view body) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return {{}, common::Error(e.what())};
  }

  VersionInfo info;
  // A bare null counts as an answer with no fields set.
  if (document.is_null()) return {info, {}};
  if (!document.is_object()) {
    return {{}, common::Errorf("esperado um objeto JSON, mas é %s", document.type_name())};
  }
  common::Error err = readText(document, "latest_client_version", info.LatestClientVersion);
  if (!err) err = readText(document, "min_client_version", info.MinClientVersion);
  // Drops a latest version already read when the minimum is, say, a number.
  if (err) return {{}, err};
  return {info, {}};
}

}  // namespace quorvane::selfupdater
