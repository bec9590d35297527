/*
 * Checks that a property read over D-Bus is decoded into a tree of Value nodes that carry their
 * type signatures. The tests start a private system bus, put a fake resolved service on it and
 * read its DNS property through readResolvedDNS. The bus has to exist before that call, which
 * opens a new connection each time. Failures covers a bus without the service and a missing bus.
 */
#include <gtest/gtest.h>

#include "platform/dbus/dbus.hpp"
#include "support/local_services.hpp"

namespace quorvane::platform::dbus {
namespace {

common::Result<Value> readResolvedDNS() {
  auto [bus, err] = Connection::OpenSystem();
  if (err) return {{}, err};
  return bus->ReadProperty("org.freedesktop.resolve1", "/org/freedesktop/resolve1", "org.freedesktop.resolve1.Manager",
                           "DNS");
}

TEST(DBus, DecodesAStructListGenerically) {
  quorvane::testing::PrivateSystemBus bus;
  // The text before the first colon is the link index and the rest is the address: "3:2001:db8::1"
  // is link 3 with a 16-byte IPv6 address.
  ASSERT_EQ(bus.StartFakeResolved({"0:10.1.1.2", "3:2001:db8::1"}), "");
  auto [value, err] = readResolvedDNS();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(value.Type, "a(iiay)");
  ASSERT_EQ(value.Items.size(), 2u);
  const Value& link = value.Items[1];
  EXPECT_EQ(link.Type, "(iiay)");
  ASSERT_EQ(link.Items.size(), 3u);
  EXPECT_EQ(link.Items[0].Type, "i");
  EXPECT_EQ(link.Items[0].Integer, 3);
  EXPECT_EQ(link.Items[1].Integer, 10);  // AF_INET6
  EXPECT_EQ(link.Items[2].Type, "ay");
  EXPECT_EQ(link.Items[2].Bytes.size(), 16u);
  EXPECT_EQ(value.Items[0].Items[2].Bytes, (std::vector<std::uint8_t>{10, 1, 1, 2}));
}

// A property of an unexpected type is still read without error. Telling "as" from "a(iiay)" is
// left to the caller, who has to look at Type before using Items.
TEST(DBus, OtherShapesKeepTheirType) {
  quorvane::testing::PrivateSystemBus bus;
  ASSERT_EQ(bus.StartFakeResolved({"--wrong-type", "0:10.1.1.2"}), "");
  auto [value, err] = readResolvedDNS();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(value.Type, "as");
  ASSERT_EQ(value.Items.size(), 1u);
  EXPECT_EQ(value.Items[0].Text, "10.1.1.2");
}

TEST(DBus, Failures) {
  {
    SCOPED_TRACE("no service on the bus");
    quorvane::testing::PrivateSystemBus bus;
    auto [value, err] = readResolvedDNS();
    EXPECT_TRUE(err);
    EXPECT_NE(err.Message().find("org.freedesktop.resolve1"), std::string::npos) << err.Message();
  }
  {
    SCOPED_TRACE("no bus at all");
    quorvane::testing::TempDir dir;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", quorvane::testing::UnusedBusAddress(dir).c_str(), 1);
    auto [connection, err] = Connection::OpenSystem();
    // The variable belongs to the whole process, so it is removed before the check and cannot
    // reach a later connection.
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    EXPECT_EQ(err.Message(), "No such file or directory");
  }
}

}  // namespace
}  // namespace quorvane::platform::dbus
