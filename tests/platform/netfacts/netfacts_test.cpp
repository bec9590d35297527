/*
 * Checks how the default gateway is picked from a route table and how the machine's network
 * interfaces are listed. The gateway cases read fixture files, so they give the same result on any
 * host. The interface tests read the live system and skip where it is not in the state they need.
 * The test that changes the system runs as root in a namespace that holds nothing but lo, and
 * takes its change back before judging the result.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/netfacts/netfacts.hpp"
#include "platform/netfacts/netfacts_internal.hpp"

namespace quorvane::platform::netfacts {
namespace {

const std::filesystem::path kRoutes = std::filesystem::path(QV_FIXTURES_DIR) / "nethealth" / "proc_net_route";

TEST(DefaultGateway, FirstDefaultRouteWithAGateway) {
  struct Case {
    std::string file;
    std::string gateway;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"host", "192.0.2.1", ""},
      {"two_defaults", "192.168.50.1", ""},
      // A default route straight onto a link (as VPNs install) has no gateway to ping.
      {"onlink_default_first", "192.168.50.1", ""},
      {"no_default", "", "nenhuma rota padrão com gateway em " + (kRoutes / "no_default").string()},
      {"missing", "", "open " + (kRoutes / "missing").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Both halves are compared in each case: a found gateway must come with an empty message, and
    // a failure with an empty gateway.
    auto [gateway, err] = defaultGatewayFrom(kRoutes / c.file);
    EXPECT_EQ(gateway, c.gateway);
    EXPECT_EQ(err.Message(), c.error);
  }
}

TEST(Interfaces, LoopbackWithItsAddressesInPrefixNotation) {
  auto [interfaces, err] = Interfaces();
  ASSERT_FALSE(err) << err.Message();
  auto lo = std::find_if(interfaces.begin(), interfaces.end(), [](const Interface& i) { return i.Name == "lo"; });
  ASSERT_NE(lo, interfaces.end());
  EXPECT_TRUE(lo->Loopback);
  EXPECT_EQ(lo->HardwareAddress, "");  // the kernel reports six zero bytes
  if (!lo->Up) GTEST_SKIP() << "lo is down: run inside a namespace with lo up";
  // The IPv4 address must come first, while "::1/128" may stand anywhere in the list.
  EXPECT_EQ(lo->Addresses.front(), "127.0.0.1/8");
  EXPECT_NE(std::find(lo->Addresses.begin(), lo->Addresses.end(), "::1/128"), lo->Addresses.end());
}

TEST(Interfaces, LabelledAddressStaysOnItsInterface) {
  if (geteuid() != 0) GTEST_SKIP() << "adding an address needs root";
  auto [before, err] = Interfaces();
  ASSERT_FALSE(err) << err.Message();
  // Only ever change the addresses of an empty network namespace.
  if (before.size() != 1 || before.front().Name != "lo" || !before.front().Up) {
    GTEST_SKIP() << "run inside an empty network namespace with lo up";
  }
  ASSERT_EQ(std::system("ip addr add 127.0.0.77/8 dev lo label lo:qv"), 0);
  auto [interfaces, listErr] = Interfaces();
  // Removed before any fatal assertion on the listing, because a failing ASSERT returns from the
  // test at once and would leave the address on lo.
  EXPECT_EQ(std::system("ip addr del 127.0.0.77/8 dev lo label lo:qv"), 0);
  ASSERT_FALSE(listErr) << listErr.Message();
  // The label "lo:qv" looks like an interface name, so the listing must still hold one entry.
  ASSERT_EQ(interfaces.size(), 1u);
  EXPECT_EQ(interfaces.front().Name, "lo");
  EXPECT_TRUE(interfaces.front().Loopback);
  const auto& addresses = interfaces.front().Addresses;
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.77/8"), addresses.end());
}

}  // namespace
}  // namespace quorvane::platform::netfacts
