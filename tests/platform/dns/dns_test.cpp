/*
 * Tests LookupIP against DNS servers that the tests start themselves on port 53, which is why
 * those tests skip without root. The DNSLookup fixture runs a dnsmasq with known names for the
 * tables of answers and errors. Separate tests cover a link-local server with a zone, server texts
 * that hold a NUL byte, and a server that stays silent. The error messages are compared as text,
 * including the server and port asked.
 */
#include <gtest/gtest.h>
#include <net/if.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dns/dns.hpp"
#include "support/local_services.hpp"

namespace quorvane::platform::dns {
namespace {

using namespace std::chrono_literals;

// dnsmasq on a loopback address of this process knows qv.example in both families and nothing else.
class DNSLookup : public ::testing::Test {
 protected:
  // A skip or a failed assertion here keeps the test body from running, so the bodies can count on
  // a server that is ready.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a DNS server on port 53 needs root";
    // dnsmasq applies --address to the domain and to the names below it. Giving qv.example one
    // address of each family makes a lookup return both.
    server_.emplace(address_, std::vector<std::string>{"--address=/qv.example/127.1.2.3", "--address=/qv.example/::1",
                                                       "--address=/v4only.qv.test/127.4.4.4"});
    ASSERT_TRUE(server_->Ready()) << "dnsmasq did not come up on " << address_;
  }
  const std::string address_ = quorvane::testing::PrivateLoopbackAddress(0);
  // Optional because the server may start only after the check for root. It ends with the fixture
  // object of its test.
  std::optional<quorvane::testing::DNSServer> server_;
};

TEST_F(DNSLookup, AnswersAndFailures) {
  struct Case {
    std::string name;
    std::string server;
    std::vector<std::string> addresses;
    std::string error;
    common::ErrorKind kind = common::ErrorKind::Failure;  // of the error, when there is one
  };
  // The server has to be given as an address: a host name such as dns.qv.example is refused as
  // Technical and is not resolved first. A name unknown to the server is NotFound instead.
  const std::vector<Case> cases = {
      {"qv.example", address_, {"127.1.2.3", "::1"}, ""},
      {"v4only.qv.test", address_, {"127.4.4.4"}, ""},
      {"nada.invalid",
       address_,
       {},
       "lookup nada.invalid on " + address_ + ":53: Domain name not found",
       common::ErrorKind::NotFound},
      {"qv.example",
       "dns.qv.example",
       {},
       "lookup qv.example on dns.qv.example:53: endereço de servidor DNS inválido",
       common::ErrorKind::Technical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " @ " + c.server);
    common::Result<std::vector<std::string>> result = LookupIP(c.name, c.server);
    std::vector<std::string> sorted = result.Value;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, c.addresses);
    EXPECT_EQ(result.Err.Message(), c.error);
    if (result.Err) {
      EXPECT_EQ(result.Err.Kind(), c.kind);
    }
  }
}

TEST_F(DNSLookup, HostsFileAndSystemResolversTakeNoPart) {
  // "localhost" is in /etc/hosts and the machine's own resolver; the server asked knows no such name.
  common::Result<std::vector<std::string>> result = LookupIP("localhost", address_);
  EXPECT_TRUE(result.Value.empty());
  EXPECT_TRUE(result.Err.Message().starts_with("lookup localhost on " + address_ + ":53: ")) << result.Err.Message();
}

TEST(DNSLookupLinkLocal, ServerWithAZoneIsAskedThroughItsInterface) {
  if (geteuid() != 0) GTEST_SKIP() << "adding an address and port 53 need root";
  // Only ever change the addresses of an empty network namespace: lo is its one interface.
  if (if_nametoindex("lo") != 1 || if_nametoindex("eth0") != 0) GTEST_SKIP() << "run inside an empty network namespace";
  // nodad skips duplicate address detection, so the address can be bound at once. Without it the
  // address would stay tentative for a while and dnsmasq could fail to bind it.
  ASSERT_EQ(std::system("ip addr add fe80::53/64 dev lo nodad"), 0);
  {
    // The server lives in an inner block so that it is gone before its address is removed from lo.
    quorvane::testing::DNSServer server("fe80::53%lo", {"--address=/qv.example/127.1.2.3"});
    ASSERT_TRUE(server.Ready()) << "dnsmasq did not come up on fe80::53%lo";
    // A zone may be an interface name or its index. Both mean the same interface here, as lo was
    // checked above to have index 1.
    for (const std::string zone : {"lo", "1"}) {
      common::Result<std::vector<std::string>> result = LookupIP("v4.qv.example", "fe80::53%" + zone);
      EXPECT_EQ(result.Value, std::vector<std::string>{"127.1.2.3"}) << zone;
      EXPECT_EQ(result.Err.Message(), "") << zone;
    }
    // An unknown interface makes the whole server text invalid. The message puts an IPv6 server in
    // brackets to set its colons apart from the port.
    EXPECT_EQ(LookupIP("qv.example", "fe80::53%nenhuma").Err.Message(),
              "lookup qv.example on [fe80::53%nenhuma]:53: endereço de servidor DNS inválido");
  }
  EXPECT_EQ(std::system("ip addr del fe80::53/64 dev lo"), 0);
}

// The strings are built with explicit lengths because a plain literal would end at the NUL byte
// and lose what the test is about.
TEST(DNSLookupServer, ATextWithANulByteNamesNoServer) {
  // Each would be read up to its NUL byte and ask an address other than the one it names.
  for (const std::string& server :
       {std::string("127.0.0.1\0.9", 11), std::string("::1\0", 4), std::string("fe80::1%lo\0x", 12)}) {
    // One attempt of 100 ms keeps the test short even if a text were wrongly accepted and a server
    // asked.
    common::Result<std::vector<std::string>> result = LookupIP("qv.example", server, {100ms, 1});
    EXPECT_TRUE(result.Err.Is(common::ErrorKind::Technical)) << result.Err.Message();
    EXPECT_TRUE(result.Err.Message().ends_with(": endereço de servidor DNS inválido")) << result.Err.Message();
  }
}

TEST(DNSLookupSilent, EveryAttemptWaitsItsOwnTimeout) {
  if (geteuid() != 0) GTEST_SKIP() << "port 53 needs root";
  const std::string address = quorvane::testing::PrivateLoopbackAddress(1);
  quorvane::testing::SilentDNSServer silent(address);
  ASSERT_TRUE(silent.Ready());
  const auto started = std::chrono::steady_clock::now();
  common::Result<std::vector<std::string>> result = LookupIP("qv.example", address, {300ms, 2});
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(result.Value.empty());
  EXPECT_EQ(result.Err.Message(), "lookup qv.example on " + address + ":53: Timeout while contacting DNS servers");
  EXPECT_TRUE(result.Err.Is(common::ErrorKind::Timeout));
  // Two attempts of 300 ms each make at least 600 ms. The upper bound leaves room for a slow
  // machine and still catches further attempts.
  EXPECT_GE(waited, 600ms);
  EXPECT_LT(waited, 1500ms);
}

}  // namespace
}  // namespace quorvane::platform::dns
