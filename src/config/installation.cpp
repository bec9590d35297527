/*
 * Turns the JSON text of the installation data into typed values, whole or not at all. A missing
 * required key, a wrong type or malformed text throws inside ParseInstallation, which then gives
 * back an empty Installation with an error, so a caller never sees half-filled values.
 */
#include "config/installation.hpp"

#include <nlohmann/json.hpp>

#include "common/errorf.hpp"
#include "config/build_values.hpp"

namespace quorvane::config {

namespace {

std::vector<std::string> textList(const nlohmann::json& doc, const char* key) {
  return doc.at(key).get<std::vector<std::string>>();
}

}  // namespace

common::Result<Installation> ParseInstallation(std::string_view text) {
  Installation values;
  try {
    const auto doc = nlohmann::json::parse(text);
    values.CentralServerURL = doc.at("central_server_url").get<std::string>();
    values.EstadualSpeedtestURL = doc.at("estadual_speedtest_url").get<std::string>();
    values.StatusPageURL = doc.at("status_page_url").get<std::string>();
    values.PublicEdgeAddress = doc.at("public_edge_address").get<std::string>();
    values.PublicAddressBlock = doc.at("public_address_block").get<std::string>();
    values.InternalSystemsDomain = doc.at("internal_systems_domain").get<std::string>();
    values.PublicDomains = textList(doc, "public_domains");
    values.InternalDomains = textList(doc, "internal_domains");
    for (const auto& entry : doc.at("quick_check_endpoints")) {
      // The url is required, while an absent sanity_check means false: {"url": "x"} alone is an
      // ordinary service.
      values.QuickCheckEndpoints.push_back({entry.at("url").get<std::string>(), entry.value("sanity_check", false)});
    }
    values.DeepInspectionPageURL = doc.at("deep_inspection_page_url").get<std::string>();
    for (const auto& entry : doc.at("electronic_process_services")) {
      values.ElectronicProcessServices.push_back(
          {entry.at("host").get<std::string>(), entry.at("service").get<std::string>()});
    }
    // A file without company_domains loops over an empty array and leaves the list empty, but an
    // entry that is there must hold both of its keys.
    for (const auto& entry : doc.value("company_domains", nlohmann::json::array())) {
      values.CompanyDomains.push_back({entry.at("domain").get<std::string>(), textList(entry, "address_blocks")});
    }
  } catch (const nlohmann::json::exception& e) {
    // Parse errors and failed lookups share this exception base, so both end here.
    return {Installation{}, common::Errorf("valores de instalação inválidos: %s", e.what())};
  }
  return {std::move(values), common::Error()};
}

std::string_view EmbeddedInstallationJSON() { return build::kInstallationJSON; }

}  // namespace quorvane::config
