#pragma once

#include <filesystem>

#include "platform/netfacts/netfacts.hpp"

namespace quorvane::platform::netfacts {

// DefaultGateway reading the routing table from the given file instead of /proc/net/route.
common::Result<std::string> defaultGatewayFrom(const std::filesystem::path& procNetRoute);

}  // namespace quorvane::platform::netfacts
