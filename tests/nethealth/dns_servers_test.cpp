/*
 * Checks where the DNS servers are read from: a resolv.conf file, systemd-resolved over D-Bus, and
 * the choice between the two. Fixture files stand for resolv.conf, and a fake resolved on a
 * private bus gives the answers or failures. The combined lookup prefers resolved and falls back
 * to the file when resolved gives an error.
 */
#include <gtest/gtest.h>

#include "nethealth/local_facts_internal.hpp"
#include "support/local_services.hpp"

namespace quorvane::nethealth {
namespace {

const std::filesystem::path kResolv = std::filesystem::path(QV_FIXTURES_DIR) / "nethealth" / "resolv";

TEST(ReadResolvConf, Files) {
  struct Case {
    std::string file;
    std::vector<std::string> servers;
    std::string error;
  };
  const std::vector<Case> cases = {
      // Comments, a bare "nameserver" and extra words; file order kept.
      {"mixed.conf", {"10.1.1.2", "9.9.9.9", "2001:db8::53"}, ""},
      {"no_nameserver.conf", {}, "nenhum nameserver encontrado em /etc/resolv.conf"},
      {"missing.conf",
       {},
       "falha ao abrir /etc/resolv.conf: open " + (kResolv / "missing.conf").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    common::Result<std::vector<std::string>> outcome = readResolvConfFrom(kResolv / c.file);
    // The list is compared on failure too: an error has to come with no servers. A success is a
    // row whose error text is empty.
    EXPECT_EQ(outcome.Value, c.servers);
    EXPECT_EQ(outcome.Err.Message(), c.error);
  }
}

TEST(SystemdResolvedDNS, EveryEntryInOrder) {
  quorvane::testing::PrivateSystemBus bus;
  // The part of an entry up to its first colon does not reach the result: "0:2001:db8::1" is
  // expected as "2001:db8::1".
  ASSERT_EQ(bus.StartFakeResolved({"0:10.1.1.2", "3:8.8.8.8", "0:2001:db8::1", "3:10.1.1.2"}), "");
  common::Result<std::vector<std::string>> outcome = getSystemdResolvedDNS();
  EXPECT_FALSE(outcome.Err) << outcome.Err.Message();
  EXPECT_EQ(outcome.Value, (std::vector<std::string>{"10.1.1.2", "8.8.8.8", "2001:db8::1", "10.1.1.2"}));

  // resolved wins over resolv.conf.
  common::Result<std::vector<std::string>> system = getDNSServersWith(kResolv / "mixed.conf");
  EXPECT_FALSE(system.Err);
  EXPECT_EQ(system.Value, outcome.Value);
}

TEST(SystemdResolvedDNS, Failures) {
  struct Case {
    std::string name;
    // When false, the private bus runs without the service and the row's arguments are not used.
    bool served;  // fake_resolved is on the bus
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no service", false, {}, "falha ao obter a propriedade DNS do systemd-resolved: "},
      {"no servers", true, {}, "nenhum servidor DNS retornado pelo D-Bus"},
      {"wrong type", true, {"--wrong-type", "0:10.1.1.2"}, "tipo inesperado para a propriedade DNS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bus for each row keeps the fake service of one row from answering in the next.
    quorvane::testing::PrivateSystemBus bus;
    if (c.served) {
      ASSERT_EQ(bus.StartFakeResolved(c.args), "");
    }
    common::Result<std::vector<std::string>> outcome = getSystemdResolvedDNS();
    EXPECT_TRUE(outcome.Value.empty());
    // Only the start is compared, because the row without a service ends in the bus's own text.
    EXPECT_TRUE(outcome.Err.Message().starts_with(c.error)) << outcome.Err.Message();

    // Whatever resolved did, resolv.conf answers and its error is not seen.
    common::Result<std::vector<std::string>> system = getDNSServersWith(kResolv / "mixed.conf");
    EXPECT_FALSE(system.Err) << system.Err.Message();
    EXPECT_EQ(system.Value, (std::vector<std::string>{"10.1.1.2", "9.9.9.9", "2001:db8::53"}));
  }
}

TEST(SystemdResolvedDNS, NoBus) {
  quorvane::testing::TempDir dir;
  // The address points into the temporary directory, at a socket that does not exist, so the
  // connection itself fails. The directory has to live until both lookups are done.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", quorvane::testing::UnusedBusAddress(dir).c_str(), 1);
  common::Result<std::vector<std::string>> resolved = getSystemdResolvedDNS();
  common::Result<std::vector<std::string>> neither =
      getDNSServersWith(std::filesystem::path(QV_FIXTURES_DIR) / "nethealth" / "resolv" / "no_nameserver.conf");
  // The variable belongs to the whole process, so it is removed before later tests can see it.
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_EQ(resolved.Err.Message(), "falha ao conectar ao D-Bus system bus: No such file or directory");
  // When both sources fail, the file's error is the one reported, not that of D-Bus.
  EXPECT_EQ(neither.Err.Message(), "nenhum nameserver encontrado em /etc/resolv.conf");
}

}  // namespace
}  // namespace quorvane::nethealth
