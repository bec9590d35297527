#include "cli/selection.hpp"

#include <charconv>
#include <string>

#include "common/log.hpp"
#include "common/text.hpp"

namespace quorvane::cli {
namespace {

// A signed decimal integer and nothing else ("+3" and "-1" included, "+-3" not).
bool parseInteger(std::string_view text, std::int64_t& out) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);
    // from_chars would take the "-" of "+-3"; one sign is all a number may have.
    if (!digits.empty() && digits[0] == '-') return false;
  }
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  return ec == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

std::vector<std::int64_t> parseSteps(std::string_view raw) {
  std::vector<std::int64_t> steps;
  std::string_view rest = common::TrimSpace(raw);
  if (rest.empty()) return steps;
  while (true) {
    std::size_t comma = rest.find(',');
    std::string_view piece = common::TrimSpace(rest.substr(0, comma));
    if (!piece.empty()) {
      std::int64_t number = 0;
      if (parseInteger(piece, number)) {
        steps.push_back(number);
      } else {
        common::Logf("AVISO: ID de etapa inválido ignorado: '%s'", std::string(piece));
      }
    }
    if (comma == std::string_view::npos) return steps;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace quorvane::cli
