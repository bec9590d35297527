/*
 * Fetches the service's configuration document and extracts what it says about the user. A
 * successful fetch also stores the result in the client, where FetchServers later uses it to
 * measure distances; a failed one leaves what was stored before.
 */
#include <pugixml.hpp>

#include "common/errorf.hpp"
#include "platform/ookla/internal.hpp"

namespace quorvane::platform::ookla {

common::Result<UserInfo> parseConfig(const std::string& body) {
  if (body.empty()) return {UserInfo{}, common::Error("configuração do serviço vazia")};
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(body.data(), body.size());
  if (!parsed) return {UserInfo{}, common::Errorf("configuração do serviço inválida: %s", parsed.description())};
  // In pugixml a child of a missing node is itself a null node, so one check covers both levels.
  const pugi::xml_node client = document.child("settings").child("client");
  if (!client) return {UserInfo{}, common::Error("configuração do serviço sem dados do cliente")};
  // A missing attribute reads as an empty text, so a user without coordinates is still a success.
  return {UserInfo{.IP = client.attribute("ip").value(),
                   .Isp = client.attribute("isp").value(),
                   .Lat = client.attribute("lat").value(),
                   .Lon = client.attribute("lon").value()},
          common::Error()};
}

common::Result<UserInfo> Client::FetchUserInfo() {
  const http::Request request = newRequest(settings_, "GET", settings_.ControlURL + "/speedtest-config.php",
                                           Clock::now() + settings_.UserInfoLimit);
  auto [response, err] = http_.Do(request);
  if (common::Error failed = checkAnswer(request, response, err)) return {UserInfo{}, failed};
  auto [user, parseErr] = parseConfig(response.Body);
  if (parseErr) return {UserInfo{}, parseErr};
  // Stored only after both the exchange and the parsing succeeded, and before the local value is
  // moved out.
  user_ = user;
  userKnown_ = true;
  return {std::move(user), common::Error()};
}

}  // namespace quorvane::platform::ookla
