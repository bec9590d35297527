#include <charconv>
#include <cstdint>
#include <string>

#include <re2/re2.h>

#include "nethealth/tool_state.hpp"
#include "nethealth/tools.hpp"

namespace quorvane::nethealth {
namespace {

// iputils prints the summary in English or, translated, in Portuguese; BSD and busybox say
// "packets received", and BSD-style tools label the round-trip line "round-trip ... stddev".
// Extra counters may stand between the received count and the loss: iputils' "+5 duplicates",
// "+1 corrupted" and "+5 errors" (the last when nothing answers but an ICMP error), BSD's
// "+5 duplicates", busybox's "5 duplicates", and their translations.
const RE2 summaryEnglish(R"((\d+)\s+packets transmitted,\s+(\d+)\s+(?:packets\s+)?received,)"
                         R"((?:\s+\+?\d+\s+[^\s,]+,)*\s+([0-9\.]+)\%\s+packet loss)");
const RE2 summaryPortuguese(R"((\d+)\s+pacotes transmitidos,\s+(\d+)\s+(?:pacotes\s+)?recebidos,)"
                            R"((?:\s+\+?\d+\s+[^\s,]+,)*\s+([0-9\.,]+)\%\s+de perda de pacotes)");
const RE2 roundTripEnglish(
    R"((?:round-trip\s+)?(min/avg/max/(?:mdev|stddev))\s+=\s+([0-9\.]+)/([0-9\.]+)/([0-9\.]+)/([0-9\.]+))");
const RE2 roundTripPortuguese(
    R"((?:(?:ida-e-volta|viagem ida/volta)\s+)?(min/média/max/(?:mdev|stddev))\s+=\s+([0-9\.]+)/([0-9\.]+)/([0-9\.]+)/([0-9\.]+))");

std::int64_t integerOrZero(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() ? value : 0;
}

double floatOrZero(const std::string& text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() ? value : 0;
}

}  // namespace

common::Result<report::PingResult> parsePingOutput(std::string_view output, const std::string& target) {
  common::Result<report::PingResult> outcome;
  outcome.Value.Target = target;
  report::PingResult& result = outcome.Value;

  const re2::StringPiece text(output.data(), output.size());
  std::string sent;
  std::string received;
  std::string loss;
  if (!RE2::PartialMatch(text, summaryEnglish, &sent, &received, &loss) &&
      !RE2::PartialMatch(text, summaryPortuguese, &sent, &received, &loss)) {
    outcome.Err = common::Error("[Ping Parser Unix] não foi possível parsear as estatísticas de pacotes (PT ou EN)");
    return outcome;
  }
  result.PacketsSent = integerOrZero(sent);
  result.PacketsRecv = integerOrZero(received);
  // The Portuguese summary writes the loss with a decimal comma.
  if (const std::size_t comma = loss.find(','); comma != std::string::npos) loss[comma] = '.';
  result.PacketLossPercent = floatOrZero(loss);

  // With every packet lost there are no round-trip times to read.
  if (result.PacketLossPercent < 100) {
    std::string min;
    std::string avg;
    std::string max;
    std::string deviation;
    if (RE2::PartialMatch(text, roundTripEnglish, nullptr, &min, &avg, &max, &deviation) ||
        RE2::PartialMatch(text, roundTripPortuguese, nullptr, &min, &avg, &max, &deviation)) {
      result.MinLatency = parseToolMilliseconds(min);
      result.AvgLatency = parseToolMilliseconds(avg);
      result.MaxLatency = parseToolMilliseconds(max);
      result.Jitter = parseToolMilliseconds(deviation);
    }
  }
  return outcome;
}

}  // namespace quorvane::nethealth
