#include <charconv>
#include <cstdint>
#include <string>

#include <re2/re2.h>

#include "common/text.hpp"
#include "nethealth/tool_state.hpp"
#include "nethealth/tools.hpp"

namespace quorvane::nethealth {
namespace {

// Only numeric hop lines count: a line with host names is not a hop we can read. Probes
// lost before the first answer leave stars in front of the address (" 6  * 10.0.0.1  0.052 ms *"):
// the hop answered all the same, with the first time shown.
const RE2 hopAnswered(R"(^\s*(\d+)\s+(?:\*\s+)*([\d\.]+)\s+([0-9\.]+)\s*ms)");
const RE2 hopSilent(R"(^\s*(\d+)\s+\*\s+\*\s+\*)");

std::int64_t hopNumber(const std::string& text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

common::Result<std::vector<report::TraceHop>> parseTracerouteOutput(std::string_view output) {
  common::Result<std::vector<report::TraceHop>> outcome;
  std::string_view rest = output;
  while (true) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    const re2::StringPiece piece(line.data(), line.size());
    std::string ttl;
    std::string address;
    std::string milliseconds;
    if (RE2::PartialMatch(piece, hopAnswered, &ttl, &address, &milliseconds)) {
      outcome.Value.push_back({hopNumber(ttl), address, parseToolMilliseconds(milliseconds), true});
    } else if (RE2::PartialMatch(piece, hopSilent, &ttl)) {
      outcome.Value.push_back({hopNumber(ttl), "", std::chrono::nanoseconds{0}, false});
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  if (outcome.Value.empty() && !common::TrimSpace(output).empty()) {
    outcome.Err = common::Error("[Traceroute Parser Unix] nenhum salto válido foi encontrado (formato desconhecido?)");
  }
  return outcome;
}

}  // namespace quorvane::nethealth
