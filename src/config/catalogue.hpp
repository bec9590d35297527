#pragma once

#include <string>
#include <vector>

#include "config/config.hpp"
#include "config/installation.hpp"

namespace quorvane::config {

// The fixed parts of the built-in catalogue, completed with the installation's values.
NetworkCatalogue networkCatalogue(const Installation& installation);
// The deep inspection; its first endpoint is the central server's health check at serverAPIURL.
DeepCatalogue deepCatalogue(const Installation& installation, const std::string& serverAPIURL);
std::vector<std::string> vpnPools();
ThresholdTable thresholdTable();

}  // namespace quorvane::config
