/*
 * Scans the kernel's IPv4 routing table from top to bottom and returns the gateway of the first
 * default route that has one; unreadable lines are skipped, and finding none is an error.
 */
#include <arpa/inet.h>
#include <net/route.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/errorf.hpp"
#include "platform/netfacts/netfacts_internal.hpp"

namespace quorvane::platform::netfacts {

common::Result<std::string> defaultGatewayFrom(const std::filesystem::path& procNetRoute) {
  std::ifstream file(procNetRoute);
  if (!file) return {"", common::Errorf("open %s: %s", procNetRoute.string(), std::strerror(errno))};
  std::string line;
  std::getline(file, line);  // the column titles
  // Columns: Iface Destination Gateway Flags ...; addresses are hexadecimal in network byte order.
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string iface, destination, gateway, flags;
    if (!(words >> iface >> destination >> gateway >> flags)) continue;
    if (destination != "00000000") continue;
    std::uint32_t flagBits = 0, gatewayBits = 0;
    try {
      flagBits = static_cast<std::uint32_t>(std::stoul(flags, nullptr, 16));
      gatewayBits = static_cast<std::uint32_t>(std::stoul(gateway, nullptr, 16));
    } catch (const std::exception&) {
      continue;
    }
    // A default route can lead straight out of a device; its gateway column then holds no address
    // to return.
    if ((flagBits & RTF_GATEWAY) == 0) continue;
    in_addr address{};
    address.s_addr = gatewayBits;  // the file prints the value as the host reads it
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return {text, {}};
  }
  return {"", common::Errorf("nenhuma rota padrão com gateway em %s", procNetRoute.string())};
}

common::Result<std::string> DefaultGateway() { return defaultGatewayFrom("/proc/net/route"); }

}  // namespace quorvane::platform::netfacts
