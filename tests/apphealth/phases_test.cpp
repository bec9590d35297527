#include <gtest/gtest.h>

#include "apphealth/phases.hpp"

namespace quorvane::apphealth {
namespace {

using namespace std::chrono_literals;

TEST(HostIsIPLiteral, TellsAddressesFromNames) {
  const struct {
    std::string url;
    bool literal;
  } cases[] = {
      {"http://127.0.0.1/", true},
      {"https://10.1.1.40:8443/status?x=1", true},
      {"http://user:pw@192.168.0.1/", true},
      {"http://[::1]:8080/path", true},
      {"http://[fe80::1%25eth0]/", true},
      {"http://localhost:8080/", false},
      {"https://www.sistemas.estado.example", false},
      {"https://127.0.0.1.nip.example/", false},
      {"http://[not-an-address]/", false},
      {"http://user@host.example/@127.0.0.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hostIsIPLiteral(c.url), c.literal) << c.url;
}

TEST(TracePhases, MapsTimersOntoPhases) {
  using platform::http::Timings;
  const struct {
    std::string name;
    Timings timers;
    std::chrono::nanoseconds total;
    bool nameResolved;
    report::TraceResult want;
  } cases[] = {
      {"https", {10ms, 30ms, 50ms, 80ms, 95ms}, 100ms, true, {100ms, 10ms, 20ms, 20ms, 50ms, 20ms}},
      {"plain http has no handshake", {10ms, 30ms, 0ms, 80ms, 95ms}, 100ms, true, {100ms, 10ms, 20ms, 0ms, 50ms, 20ms}},
      {"address literal resolves nothing",
       {1ms, 30ms, 0ms, 80ms, 95ms},
       100ms,
       false,
       {100ms, 0ms, 29ms, 0ms, 50ms, 20ms}},
      {"no first byte", {10ms, 30ms, 0ms, 0ms, 95ms}, 100ms, true, {100ms, 10ms, 20ms, 0ms, 0ms, 0ms}},
  };
  for (const auto& c : cases) {
    const report::TraceResult got = tracePhases(c.timers, c.total, c.nameResolved);
    EXPECT_EQ(got.TotalDuration, c.want.TotalDuration) << c.name;
    EXPECT_EQ(got.DNSLookup, c.want.DNSLookup) << c.name;
    EXPECT_EQ(got.TCPConnection, c.want.TCPConnection) << c.name;
    EXPECT_EQ(got.TLSHandshake, c.want.TLSHandshake) << c.name;
    EXPECT_EQ(got.ServerProcessing, c.want.ServerProcessing) << c.name;
    EXPECT_EQ(got.ContentTransfer, c.want.ContentTransfer) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::apphealth
