// Routing tables: the lines of "ip route show" and the kernel's /proc/net/route.

#include "fuzz_input.hpp"
#include "nethealth/tools.hpp"
#include "platform/netfacts/netfacts_internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = quorvane::fuzz::AsText(data, size);
  (void)quorvane::nethealth::parseRoutingTable(text);
  const auto& scratch = quorvane::fuzz::ScratchDirectory::Get();
  scratch.Write("route", text);
  (void)quorvane::platform::netfacts::defaultGatewayFrom(scratch.Path() / "route");
  return 0;
}
