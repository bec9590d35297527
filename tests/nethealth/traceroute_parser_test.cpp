/*
 * Checks how parseTracerouteOutput turns the text of a traceroute run into hops. A table pairs
 * outputs, written inline or read from fixtures, with the expected hops and error message, and one
 * loop compares them field by field. A line with a numeric address or with nothing but stars gives
 * a hop, while a line with a host name gives none. Text without a single hop is an error, unless
 * it is blank.
 */
#include <gtest/gtest.h>

#include "nethealth/probe_fake_tools.hpp"
#include "nethealth/tools.hpp"

namespace quorvane::nethealth {
namespace {

using namespace std::chrono_literals;
using testing::Fixture;

// Expected when there is text but no hop in it. Blank output expects an empty message instead, so
// the two cases stay distinct for the caller.
constexpr const char* kNoHop = "[Traceroute Parser Unix] nenhum salto válido foi encontrado (formato desconhecido?)";

// Expected values of one report::TraceHop. A silent hop has an empty address, zero latency and
// success false, but it keeps its TTL.
struct Hop {
  std::int64_t ttl;
  std::string address;
  std::chrono::nanoseconds latency;
  bool success;
};

TEST(TracerouteParser, ReadsNumericAndSilentHops) {
  struct Case {
    std::string name;
    std::string output;
    std::vector<Hop> hops;
    std::string error;
  };
  // The latency is the first time printed on the line, not the mean or the minimum: 0.512, 0.455
  // and 0.431 ms give 512us. The TTL is read from the line and not counted, so 12 may follow 4. A
  // unit may touch its number, as in 20.5ms, and a heading line is not required.
  const std::vector<Case> cases = {
      {"real numeric output", Fixture("traceroute/numeric_loopback.txt"), {{1, "127.0.0.1", 37us, true}}, ""},
      {"answered, silent, star-then-answer and late star",
       "traceroute to 10.1.1.1 (10.1.1.1), 20 hops max, 60 byte packets\n"
       " 1  192.168.0.1  0.512 ms  0.455 ms  0.431 ms\n"
       " 2  * * *\n"
       " 3  * 10.0.0.1  5.101 ms  5.002 ms\n"
       " 4  10.0.0.9  9.871 ms *  9.500 ms\n"
       "12  10.1.1.1  20.5ms  20.1 ms  20.3 ms\n",
       {{1, "192.168.0.1", 512us, true},
        {2, "", 0ns, false},
        {3, "10.0.0.1", 5101us, true},
        {4, "10.0.0.9", 9871us, true},
        {12, "10.1.1.1", 20500us, true}},
       ""},
      {"first probes lost, a later one answered",
       "traceroute to 198.18.0.10 (198.18.0.10), 20 hops max, 60 byte packets\n"
       " 5  * * *\n"
       " 6  * 198.18.0.10  0.052 ms *\n"
       " 7  * *  198.18.0.11  1.250 ms\n"
       " 8  *  198.18.0.12  2.5 ms  2.4 ms\n",
       {{5, "", 0ns, false},
        {6, "198.18.0.10", 52us, true},
        {7, "198.18.0.11", 1250us, true},
        {8, "198.18.0.12", 2500us, true}},
       ""},
      {"a lost first probe before a host name still does not count",
       " 3  * gateway.example (10.0.0.1)  5.101 ms  5.002 ms\n",
       {},
       kNoHop},
      {"host names do not count, numeric hops among them do",
       " 1  gateway.example (192.168.0.1)  0.512 ms  0.455 ms  0.431 ms\n"
       " 2  10.0.0.9  3.000 ms  3.100 ms  3.200 ms\n",
       {{2, "10.0.0.9", 3ms, true}},
       ""},
      {"blank output", "", {}, ""},
      {"a single line feed", "\n", {}, ""},
      {"only white space", " \t\n  \r\n", {}, ""},
      {"real output with host names", Fixture("traceroute/names_loopback.txt"), {}, kNoHop},
      {"heading only", "traceroute to 127.0.0.1 (127.0.0.1), 20 hops max, 60 byte packets\n", {}, kNoHop},
      {"error text from the tool", "send: Operation not permitted\n", {}, kNoHop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const common::Result<std::vector<report::TraceHop>> outcome = parseTracerouteOutput(c.output);
    EXPECT_EQ(outcome.Err.Message(), c.error);
    // This must stop the test on a mismatch, because the loop below indexes outcome.Value by the
    // expected count.
    ASSERT_EQ(outcome.Value.size(), c.hops.size());
    for (std::size_t i = 0; i < c.hops.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(outcome.Value[i].TTL, c.hops[i].ttl);
      EXPECT_EQ(outcome.Value[i].Address, c.hops[i].address);
      EXPECT_EQ(outcome.Value[i].Latency, c.hops[i].latency);
      EXPECT_EQ(outcome.Value[i].Success, c.hops[i].success);
    }
  }
}

}  // namespace
}  // namespace quorvane::nethealth
