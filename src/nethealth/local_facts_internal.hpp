#pragma once

// The local-facts collectors with the places they read made explicit, so that tests can point
// them at fixture files and at short resolver timeouts.

#include <filesystem>
#include <string>

#include "nethealth/tools.hpp"
#include "platform/dbus/dbus.hpp"
#include "platform/dns/dns.hpp"

namespace quorvane::nethealth {

inline const std::filesystem::path kResolvConfPath = "/etc/resolv.conf";

common::Result<std::vector<std::string>> readResolvConfFrom(const std::filesystem::path& path);
// The servers in systemd-resolved's DNS property, as read from the bus.
common::Result<std::vector<std::string>> resolvedServersFrom(const platform::dbus::Value& value);
common::Result<std::vector<std::string>> getDNSServersWith(const std::filesystem::path& resolvConf);
report::DNSQueryResult runDNSQueryTestWith(const std::string& domain, const std::string& server,
                                           const platform::dns::LookupOptions& options);

}  // namespace quorvane::nethealth
