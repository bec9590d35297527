/*
 * Downloads the service's server list and returns it ordered by distance. The JSON becomes Server
 * values first; then, if the user's information was fetched earlier on the same client, distances
 * are computed from the user's position, and the sort comes last so that it sees the final
 * distances. Without that information the order rests on the distances the service sent.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>

#include "common/errorf.hpp"
#include "platform/ookla/internal.hpp"

namespace quorvane::platform::ookla {

namespace {

constexpr double kEarthRadiusKm = 6371;

// The service writes some values as texts and others as numbers, not always the same way.
std::string textOf(const nlohmann::json& entry, const char* key) {
  // A missing key and a value of another kind, such as null or a list, both read as an empty text.
  // A number becomes its JSON text, so an identifier 1234 and "1234" come out alike.
  const auto it = entry.find(key);
  if (it == entry.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "";
}

// A finite decimal: from_chars also reads "nan" and "inf", which are no position or distance.
std::optional<double> parseDecimal(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12.5" is read, while "12.5km" and an empty text give none.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// An absent or unreadable number counts as 0.
double numberOf(const nlohmann::json& entry, const char* key) { return parseDecimal(textOf(entry, key)).value_or(0); }

// No field is required: whatever the entry lacks stays empty, or 0 for the distance.
Server parseServer(const nlohmann::json& entry) {
  return Server{.URL = textOf(entry, "url"),
                .Lat = textOf(entry, "lat"),
                .Lon = textOf(entry, "lon"),
                .Name = textOf(entry, "name"),
                .Country = textOf(entry, "country"),
                .CC = textOf(entry, "cc"),
                .Sponsor = textOf(entry, "sponsor"),
                .ID = textOf(entry, "id"),
                .Host = textOf(entry, "host"),
                .Distance = numberOf(entry, "distance")};
}

// Entries that are not objects are skipped rather than failing the list; it fails only when no
// object is left.
common::Result<std::vector<Server>> parseServers(const std::string& body) {
  nlohmann::json document;
  try {
    // The parser throws on malformed text; the exception is turned into an error here and goes no
    // further.
    document = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return {{}, common::Errorf("lista de servidores inválida: %s", e.what())};
  }
  if (!document.is_array()) return {{}, common::Error("lista de servidores inválida: não é uma lista")};
  std::vector<Server> servers;
  for (const auto& entry : document) {
    if (entry.is_object()) servers.push_back(parseServer(entry));
  }
  if (servers.empty()) return {{}, common::Error("nenhum servidor na lista do serviço")};
  return {std::move(servers), common::Error()};
}

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Great-circle distance between two points (haversine).
double distanceKm(double lat1, double lon1, double lat2, double lon2) {
  // Inputs are in degrees. Two points on the equator one degree of longitude apart give a =
  // sin²(0.5°), hence 6371 × π / 180, about 111.2 km.
  const double dLat = radians(lat2 - lat1);
  const double dLon = radians(lon2 - lon1);
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(radians(lat1)) * std::cos(radians(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadiusKm * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// Replaces the service's estimates by the distance from the user, where both positions are known.
void measureDistances(const UserInfo& user, std::vector<Server>& servers) {
  const auto userLat = parseDecimal(user.Lat);
  const auto userLon = parseDecimal(user.Lon);
  // Without a usable user position, every server keeps the service's estimate.
  if (!userLat || !userLon) return;
  for (auto& server : servers) {
    const auto lat = parseDecimal(server.Lat);
    const auto lon = parseDecimal(server.Lon);
    // A server without a readable position keeps its estimate, so one list can mix measured and
    // estimated distances.
    if (lat && lon) server.Distance = distanceKm(*userLat, *userLon, *lat, *lon);
  }
}

}  // namespace

common::Result<std::vector<Server>> readServerList(const std::string& body, const UserInfo* user) {
  auto [servers, parseErr] = parseServers(body);
  if (parseErr) return {{}, parseErr};
  if (user != nullptr) measureDistances(*user, servers);
  // Servers at equal distances stay in the service's order.
  std::stable_sort(servers.begin(), servers.end(),
                   [](const Server& a, const Server& b) { return a.Distance < b.Distance; });
  return {std::move(servers), common::Error()};
}

common::Result<std::vector<Server>> Client::FetchServers() const {
  http::Request request = newRequest(settings_, "GET", settings_.ControlURL + "/api/js/servers?engine=js&limit=10",
                                     Clock::now() + settings_.ServerListLimit);
  // The list is one JSON value; whatever follows it is left unread.
  request.ReadBody = http::BodyReading::FirstJSONValue;
  request.MaxBodyBytes = kServerListMaxBytes;
  auto [response, err] = http_.Do(request);
  if (common::Error failed = checkAnswer(request, response, err)) return {{}, failed};
  return readServerList(response.Body, userKnown_ ? &user_ : nullptr);
}

}  // namespace quorvane::platform::ookla
