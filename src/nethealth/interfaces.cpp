/*
 * Lists the interfaces that are up and are not loopback, for the report. Names and addresses are
 * moved out of the platform's list, which is not used again. Finding no such interface gives an
 * empty list, not an error.
 */
#include "nethealth/tools.hpp"
#include "platform/netfacts/netfacts.hpp"

namespace quorvane::nethealth {

common::Result<std::vector<report::InterfaceInfo>> getInterfaces() {
  auto [interfaces, err] = platform::netfacts::Interfaces();
  if (err) return {{}, common::Wrap(err, "falha ao listar interfaces")};
  common::Result<std::vector<report::InterfaceInfo>> outcome;
  for (platform::netfacts::Interface& iface : interfaces) {
    if (!iface.Up || iface.Loopback) continue;
    report::InterfaceInfo info;
    info.Name = std::move(iface.Name);
    info.MAC = std::move(iface.HardwareAddress);
    if (!iface.Addresses.empty()) info.IPAddresses = std::move(iface.Addresses);
    info.IsUp = true;
    outcome.Value.push_back(std::move(info));
  }
  return outcome;
}

}  // namespace quorvane::nethealth
