/*
 * Checks the listing of network interfaces against real ones that the fixture creates with the ip
 * tool. The fixture changes the system only as root and in a namespace that holds nothing but lo,
 * and otherwise skips the test. The test then compares names, hardware addresses and IP addresses
 * with what was set up and with what ip itself prints.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "nethealth/tools.hpp"
#include "platform/exec/exec.hpp"
#include "platform/netfacts/netfacts.hpp"

namespace quorvane::nethealth {
namespace {

// Runs ip with the given arguments; false when it failed.
bool ip(std::vector<std::string> args) {
  // Callers leave out the program's name: {"link", "del", "qvtest0"} runs as "ip link del
  // qvtest0".
  args.insert(args.begin(), "ip");
  return !platform::exec::Run({args}).Err;
}

// Interfaces made inside the test's own network namespace: qvtest0 up with addresses, its veth
// peer qvtest1 left down, and qvtun0 up without a hardware address.
class MadeInterfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "creating interfaces needs root";
    auto [present, err] = platform::netfacts::Interfaces();
    ASSERT_FALSE(err) << err.Message();
    if (present.size() != 1 || present.front().Name != "lo") {
      GTEST_SKIP() << "not in a fresh network namespace: the host's interfaces are left alone";
    }
    // Set before the first command, so that a setup that fails halfway is still cleaned up. After
    // a skip it stays false, and TearDown touches nothing.
    made_ = true;
    ASSERT_TRUE(ip({"link", "add", "qvtest0", "type", "veth", "peer", "name", "qvtest1"}));
    ASSERT_TRUE(ip({"addr", "add", "192.0.2.5/24", "dev", "qvtest0"}));
    // With nodad the kernel skips duplicate address detection, so the address is usable at once.
    ASSERT_TRUE(ip({"-6", "addr", "add", "2001:db8::5/64", "dev", "qvtest0", "nodad"}));
    ASSERT_TRUE(ip({"link", "set", "qvtest0", "up"}));
    ASSERT_TRUE(ip({"tuntap", "add", "qvtun0", "mode", "tun"}));
    ASSERT_TRUE(ip({"link", "set", "qvtun0", "up"}));
  }
  void TearDown() override {
    if (!made_) return;
    // Deleting one end of a veth pair removes the other, so qvtest1 needs no command. The results
    // are ignored because a failed setup may not have made both devices.
    ip({"link", "del", "qvtest0"});
    ip({"tuntap", "del", "qvtun0", "mode", "tun"});
  }
  bool made_ = false;
};

TEST_F(MadeInterfaces, OnlyUpNonLoopbackInterfaces) {
  common::Result<std::vector<report::InterfaceInfo>> outcome = getInterfaces();
  ASSERT_FALSE(outcome.Err) << outcome.Err.Message();
  std::vector<std::string> names;
  for (const report::InterfaceInfo& info : outcome.Value) names.push_back(info.Name);
  // The order of the interfaces is not part of the check, so the names are sorted first.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"qvtest0", "qvtun0"}));  // no lo, no qvtest1 (down)

  for (const report::InterfaceInfo& info : outcome.Value) {
    SCOPED_TRACE(info.Name);
    EXPECT_TRUE(info.IsUp);
    if (info.Name == "qvtun0") {
      EXPECT_EQ(info.MAC, "");
      // An interface without addresses has no list at all, rather than an empty one.
      EXPECT_FALSE(info.IPAddresses.has_value());
      continue;
    }
    // "qvtest0@qvtest1  UP  62:2e:47:93:ec:7a <...>"
    const std::string brief = platform::exec::Run({{"ip", "-br", "link", "show", "qvtest0"}}).Value.Stdout;
    std::istringstream words(brief);
    std::string name, state, kernelMAC;
    // The hardware address is the third word of the brief line, after the name and the state.
    words >> name >> state >> kernelMAC;
    EXPECT_EQ(info.MAC, kernelMAC);
    EXPECT_TRUE(std::regex_match(info.MAC, std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}"))) << info.MAC;
    ASSERT_TRUE(info.IPAddresses.has_value());
    const std::vector<std::string>& addresses = *info.IPAddresses;
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.front(), "192.0.2.5/24");  // IPv4 first, as the kernel lists them
    // The IPv6 address may stand anywhere after the first, since the kernel can add a link-local
    // one of its own.
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "2001:db8::5/64"), addresses.end());
    for (const std::string& address : addresses) {
      EXPECT_TRUE(std::regex_match(address, std::regex("[0-9a-f.:]+/[0-9]+"))) << address;
    }
  }
}

}  // namespace
}  // namespace quorvane::nethealth
