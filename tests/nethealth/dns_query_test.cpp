/*
 * Runs the timed DNS lookup against two local servers, one that answers and one that stays silent,
 * and checks the addresses, the error text and the time taken. Both must be ready before the first
 * lookup. Each row of the table picks its server by address.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "nethealth/local_facts_internal.hpp"
#include "support/local_services.hpp"

namespace quorvane::nethealth {
namespace {

using namespace std::chrono_literals;

TEST(RunDNSQueryTest, TimedLookups) {
  if (geteuid() != 0) GTEST_SKIP() << "a DNS server on port 53 needs root";
  // Two separate loopback addresses let both servers hold port 53 at once.
  const std::string answering = quorvane::testing::PrivateLoopbackAddress(0);
  const std::string silentAddress = quorvane::testing::PrivateLoopbackAddress(1);
  quorvane::testing::DNSServer server(answering, {"--address=/qv.example/127.1.2.3", "--address=/qv.example/::1"});
  ASSERT_TRUE(server.Ready());
  quorvane::testing::SilentDNSServer silent(silentAddress);
  ASSERT_TRUE(silent.Ready());

  struct Case {
    std::string domain;
    std::string server;
    // No value means that the lookup failed, which is not the same as an empty list.
    std::optional<std::vector<std::string>> addresses;
    std::string error;
    std::chrono::milliseconds atLeast;
  };
  const std::vector<Case> cases = {
      {"qv.example", answering, std::vector<std::string>{"127.1.2.3", "::1"}, "", 0ms},
      {"nada.qv.invalid", answering, std::nullopt,
       "lookup nada.qv.invalid on " + answering + ":53: Domain name not found", 0ms},
      // Two attempts of 200 ms each go unanswered before the lookup gives up.
      {"qv.example", silentAddress, std::nullopt,
       "lookup qv.example on " + silentAddress + ":53: Timeout while contacting DNS servers", 400ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.domain + " @ " + c.server);
    report::DNSQueryResult result = runDNSQueryTestWith(c.domain, c.server, {200ms, 2});
    EXPECT_EQ(result.Domain, c.domain);
    EXPECT_EQ(result.Server, c.server);
    if (result.Addresses) std::sort(result.Addresses->begin(), result.Addresses->end());
    EXPECT_EQ(result.Addresses, c.addresses);
    EXPECT_EQ(result.Error, c.error);
    EXPECT_GT(result.LookupTime, 0ns);
    EXPECT_GE(result.LookupTime, c.atLeast);
    // An answered lookup has to end under 500 ms, and the silent one between 400 and 900 ms.
    EXPECT_LT(result.LookupTime, c.atLeast + 500ms);
  }
}

}  // namespace
}  // namespace quorvane::nethealth
