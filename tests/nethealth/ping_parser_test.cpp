/*
 * Pins down how captured ping text becomes a PingResult, without starting a process. One table
 * feeds readable summaries to parsePingOutput and compares each figure, a second holds texts whose
 * summary cannot be read and which must leave an error beside the target, and a third drives
 * parseToolMilliseconds, the conversion from decimal millisecond text to nanoseconds, directly.
 * The tables are walked under SCOPED_TRACE, so a failure names its row. Rows share no state and
 * may be added or reordered freely.
 */
#include <gtest/gtest.h>

#include <limits>

#include "nethealth/probe_fake_tools.hpp"
#include "nethealth/tool_state.hpp"
#include "nethealth/tools.hpp"

namespace quorvane::nethealth {
namespace {

using namespace std::chrono_literals;
using testing::Fixture;

// Compared in full with Err.Message(), so changing a single character of the parser's text fails
// every row of the second table. ping_run_test.cpp spells the same text out again, and both must
// change together.
constexpr const char* kUnparsable = "[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)";

// Total loss is a valid measurement, not an error: rows with 0 received still expect an empty Err,
// with all durations 0. A round-trip line needs four figures; the one with only min/avg/max leaves
// all four durations at 0. Unreadable numbers degrade one by one: in the last row the sent count
// exceeds 64 bits and 1.2.3 has two points, so both read as 0, while 0.5 and 9 on the same line
// still give 500us and 9ms.
TEST(PingParser, ReadsSummaryAndRoundTripTimes) {
  struct Case {
    std::string name;
    std::string output;
    std::int64_t sent;
    std::int64_t received;
    // A percentage as the tool prints it, not recomputed from the counts: 4 answers to 6 packets
    // expect 33.3333, which differs from 100 * 2 / 6 by more than the comparison below tolerates.
    double loss;
    // The four figures of the round-trip line in order, the last one labelled mdev or stddev:
    // 0.045/0.056/0.067/0.011 ms gives 45us, 56us, 67us and 11us.
    std::chrono::nanoseconds min, avg, max, jitter;
  };
  const std::vector<Case> cases = {
      {"iputils, every packet answered", Fixture("ping/iputils_all_answered.txt"), 5, 5, 0, 54us, 66us, 84us, 14us},
      {"iputils, partial loss", Fixture("ping/iputils_partial_loss.txt"), 6, 4, 33.3333, 33us, 56us, 87us, 19us},
      {"iputils, every packet lost (exit status 1, no round-trip line)", Fixture("ping/iputils_all_lost.txt"), 3, 0,
       100, 0ns, 0ns, 0ns, 0ns},
      {"times are read exactly, not through binary fractions",
       "5 packets transmitted, 5 received, 0% packet loss, time 4005ms\n"
       "rtt min/avg/max/mdev = 0.045/0.056/0.067/0.011 ms\n",
       5, 5, 0, 45us, 56us, 67us, 11us},
      {"total loss: a round-trip line is not even looked for",
       "4 packets transmitted, 0 received, 100% packet loss, time 3003ms\n"
       "rtt min/avg/max/mdev = 1.000/2.000/3.000/0.500 ms\n",
       4, 0, 100, 0ns, 0ns, 0ns, 0ns},
      {"summary without a round-trip line", "2 packets transmitted, 1 received, 50% packet loss\n", 2, 1, 50, 0ns, 0ns,
       0ns, 0ns},
      {"BSD-style round-trip line",
       "3 packets transmitted, 3 received, 0.0% packet loss\n"
       "round-trip min/avg/max/stddev = 0.062/0.083/0.110/0.020 ms\n",
       3, 3, 0, 62us, 83us, 110us, 20us},
      {"Portuguese summary and round-trip line",
       "--- estatísticas de ping de 10.1.1.1 ---\n"
       "5 pacotes transmitidos, 3 recebidos, 40% de perda de pacotes, tempo 4006ms\n"
       "rtt min/média/max/mdev = 12.301/15.802/20.953/3.406 ms\n",
       5, 3, 40, 12301us, 15802us, 20953us, 3406us},
      {"Portuguese loss with a decimal comma",
       "6 pacotes transmitidos, 4 recebidos, 33,3333% de perda de pacotes, tempo 5008ms\n"
       "ida-e-volta min/média/max/stddev = 1.5/2.25/3.125/0.5 ms\n",
       6, 4, 33.3333, 1500us, 2250us, 3125us, 500us},
      {"Portuguese summary, English round-trip line",
       "3 pacotes transmitidos, 3 recebidos, 0% de perda de pacotes\n"
       "rtt min/avg/max/mdev = 0.100/0.200/0.300/0.050 ms\n",
       3, 3, 0, 100us, 200us, 300us, 50us},
      // Extra counters between the received count and the loss, in the tools' own wording.
      {"iputils, duplicates counted apart",
       "--- 192.0.2.1 ping statistics ---\n"
       "100 packets transmitted, 100 received, +5 duplicates, 0% packet loss, time 39612ms\n"
       "rtt min/avg/max/mdev = 0.412/0.530/1.204/0.081 ms\n",
       100, 100, 0, 412us, 530us, 1204us, 81us},
      {"iputils, a gateway that does not answer: only ICMP errors come back",
       "PING 192.168.0.1 (192.168.0.1) 56(84) bytes of data.\n"
       "From 192.168.0.10 icmp_seq=1 Destination Host Unreachable\n"
       "From 192.168.0.10 icmp_seq=2 Destination Host Unreachable\n"
       "From 192.168.0.10 icmp_seq=3 Destination Host Unreachable\n"
       "\n"
       "--- 192.168.0.1 ping statistics ---\n"
       "5 packets transmitted, 0 received, +5 errors, 100% packet loss, time 4081ms\n"
       "pipe 3\n",
       5, 0, 100, 0ns, 0ns, 0ns, 0ns},
      {"iputils, some answers among errors",
       "10 packets transmitted, 6 received, +4 errors, 40% packet loss, time 9013ms\n"
       "rtt min/avg/max/mdev = 1.100/1.200/1.300/0.050 ms, pipe 2\n",
       10, 6, 40, 1100us, 1200us, 1300us, 50us},
      {"iputils, every counter at once",
       "20 packets transmitted, 18 received, +2 duplicates, +1 corrupted, +2 errors, 10% packet loss, time 19020ms\n"
       "rtt min/avg/max/mdev = 2.000/3.000/4.000/0.500 ms\n",
       20, 18, 10, 2ms, 3ms, 4ms, 500us},
      {"BSD summary wording",
       "--- 127.0.0.1 ping statistics ---\n"
       "5 packets transmitted, 5 packets received, 0.0% packet loss\n"
       "round-trip min/avg/max/stddev = 0.045/0.063/0.081/0.013 ms\n",
       5, 5, 0, 45us, 63us, 81us, 13us},
      {"BSD, duplicates counted apart",
       "10 packets transmitted, 10 packets received, +3 duplicates, 0.0% packet loss\n"
       "round-trip min/avg/max/stddev = 0.050/0.070/0.090/0.010 ms\n",
       10, 10, 0, 50us, 70us, 90us, 10us},
      {"BSD, partial loss",
       "4 packets transmitted, 3 packets received, 25.0% packet loss\n"
       "round-trip min/avg/max/stddev = 10.100/11.200/12.300/0.900 ms\n",
       4, 3, 25, 10100us, 11200us, 12300us, 900us},
      {"busybox summary wording, duplicates without a plus sign",
       "--- 127.0.0.1 ping statistics ---\n"
       "5 packets transmitted, 5 packets received, 2 duplicates, 0% packet loss\n"
       "round-trip min/avg/max = 0.047/0.061/0.083 ms\n",
       5, 5, 0, 0ns, 0ns, 0ns, 0ns},
      {"Portuguese, duplicates counted apart",
       "100 pacotes transmitidos, 100 recebidos, +5 duplicados, 0% de perda de pacotes, tempo 39612ms\n"
       "rtt min/média/max/mdev = 0.412/0.530/1.204/0.081 ms\n",
       100, 100, 0, 412us, 530us, 1204us, 81us},
      {"Portuguese, only errors came back",
       "5 pacotes transmitidos, 0 recebidos, +5 erros, 100% de perda de pacotes, tempo 4081ms\n", 5, 0, 100, 0ns, 0ns,
       0ns, 0ns},
      {"Portuguese, several counters and a decimal comma",
       "6 pacotes transmitidos, 4 recebidos, +1 duplicados, +1 corrompidos, +2 erros, 33,3333% de perda de pacotes\n"
       "rtt min/média/max/mdev = 1.000/2.000/3.000/0.400 ms\n",
       6, 4, 33.3333, 1ms, 2ms, 3ms, 400us},
      {"Portuguese in BSD wording",
       "3 pacotes transmitidos, 3 pacotes recebidos, 0,0% de perda de pacotes\n"
       "round-trip min/avg/max/stddev = 0.100/0.200/0.300/0.050 ms\n",
       3, 3, 0, 100us, 200us, 300us, 50us},
      {"unreadable numbers read as 0",
       "99999999999999999999 packets transmitted, 1 received, 1.2.3% packet loss\n"
       "rtt min/avg/max/mdev = 1.2.3/./0.5/9 ms\n",
       0, 1, 0, 0ns, 0ns, 500us, 9ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without text a row would test nothing, so an empty fixture ends the test here instead of
    // showing up as a parser failure.
    ASSERT_FALSE(c.output.empty());
    const common::Result<report::PingResult> outcome = parsePingOutput(c.output, "alvo.example");
    EXPECT_FALSE(outcome.Err) << outcome.Err.Message();
    EXPECT_EQ(outcome.Value.Target, "alvo.example");
    EXPECT_EQ(outcome.Value.PacketsSent, c.sent);
    EXPECT_EQ(outcome.Value.PacketsRecv, c.received);
    // Compared within four units in the last place, since the value comes from decimal text;
    // 33,3333 with a comma must equal 33.3333 with a point.
    EXPECT_DOUBLE_EQ(outcome.Value.PacketLossPercent, c.loss);
    // Durations are whole nanoseconds and compared exactly. A figure that went through a double
    // and was then truncated could end up one nanosecond low, which these checks would catch.
    EXPECT_EQ(outcome.Value.MinLatency, c.min);
    EXPECT_EQ(outcome.Value.AvgLatency, c.avg);
    EXPECT_EQ(outcome.Value.MaxLatency, c.max);
    EXPECT_EQ(outcome.Value.Jitter, c.jitter);
  }
}

// A summary counts only as a whole. In "3 packets transmitted, 3 received, duplicates, 0% packet
// loss" both counts are legible, but the counter without a number spoils the line, so 0 and 0 are
// expected rather than 3 and 3.
TEST(PingParser, OutputWithoutASummaryKeepsOnlyTheTarget) {
  struct Case {
    std::string name;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"nothing printed", ""},
      {"only reply lines", "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.085 ms\n"},
      {"a counter without its number between received and loss",
       "3 packets transmitted, 3 received, duplicates, 0% packet loss\n"},
      {"a counter not followed by a comma", "3 packets transmitted, 3 received, +1 duplicates 0% packet loss\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const common::Result<report::PingResult> outcome = parsePingOutput(c.output, "10.1.1.1");
    EXPECT_EQ(outcome.Err.Message(), kUnparsable);
    // The target survives a parse error, unlike a run that is cut off or cannot start, where
    // ping_run_test.cpp expects it empty.
    EXPECT_EQ(outcome.Value.Target, "10.1.1.1");
    EXPECT_EQ(outcome.Value.PacketsSent, 0);
    EXPECT_EQ(outcome.Value.PacketsRecv, 0);
    EXPECT_EQ(outcome.Value.PacketLossPercent, 0);
    // One sum covers four fields: as durations are not negative, a single one left over would make
    // it nonzero.
    EXPECT_EQ(outcome.Value.MinLatency + outcome.Value.AvgLatency + outcome.Value.MaxLatency + outcome.Value.Jitter,
              0ns);
  }
}

// Six decimals of a millisecond reach down to the nanosecond, and further digits are cut, not
// rounded: 0.0455559 is 45555.9 ns and expects 45555. Either side of the point may be missing, but
// a lone point, a second point, a comma or empty text gives 0. A value beyond 64 bits stops at the
// largest count instead of wrapping round.
TEST(ToolMilliseconds, ScalesAndTruncatesTheDecimalText) {
  struct Case {
    std::string text;
    std::chrono::nanoseconds want;
  };
  const std::vector<Case> cases = {
      {"0.045", 45000ns},
      {"0.0455559", 45555ns},
      {"12", 12ms},
      {"5.", 5ms},
      {".5", 500us},
      {"1234.567891", 1234567891ns},
      {".", 0ns},
      {"", 0ns},
      {"1.2.3", 0ns},
      {"1,5", 0ns},
      {"99999999999999999999", std::chrono::nanoseconds{std::numeric_limits<std::int64_t>::max()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseToolMilliseconds(c.text), c.want);
  }
}

}  // namespace
}  // namespace quorvane::nethealth
