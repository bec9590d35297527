#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "config/config.hpp"

namespace quorvane::config {

// One electronic-process service whose health endpoint the deep inspection hits.
struct ServiceHost {
  std::string Host;
  std::string Service;
};

// The values that differ between installations, read from the data file built into the client.
struct Installation {
  std::string CentralServerURL;
  std::string EstadualSpeedtestURL;
  std::string StatusPageURL;
  std::string PublicEdgeAddress;
  std::string PublicAddressBlock;
  std::string InternalSystemsDomain;
  std::vector<std::string> PublicDomains;
  std::vector<std::string> InternalDomains;
  std::vector<QuickCheckEntry> QuickCheckEndpoints;
  // The page (with its password-recovery link) that the deep inspection hits besides the services.
  std::string DeepInspectionPageURL;
  std::vector<ServiceHost> ElectronicProcessServices;
  std::vector<CompanyDomain> CompanyDomains;  // none in an installation file without them
};

common::Result<Installation> ParseInstallation(std::string_view text);

// The raw text of the installation file this client was built with.
std::string_view EmbeddedInstallationJSON();

}  // namespace quorvane::config
