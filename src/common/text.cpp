/*
 * Text helpers that need no locale: the case and blank functions compare single bytes against
 * ASCII values, while TerminalText walks the input with DecodeRune and rebuilds it one whole
 * character at a time.
 */
#include "common/text.hpp"

#include <algorithm>

#include "common/utf8.hpp"

namespace quorvane::common {
namespace {

char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool isControl(char32_t rune) { return rune < 0x20 || (rune >= 0x7F && rune <= 0x9F); }

}  // namespace

std::string ToLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), lowerByte);
  return lower;
}

bool EqualFold(std::string_view a, std::string_view b) {
  // The form with both ends given returns false for texts of different length instead of reading
  // past the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lowerByte(x) == lowerByte(y); });
}

std::string_view TrimSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string TerminalText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const DecodedRune decoded = DecodeRune(text);
    if (!decoded.valid || isControl(decoded.rune)) {
      shown += kReplacementCharacter;
    } else {
      shown.append(text.substr(0, decoded.width));
    }
    // The width is at least 1 even for a bad byte, so the loop ends: "A\xC3(" gives "A", one
    // replacement and "(".
    text.remove_prefix(decoded.width);
  }
  return shown;
}

}  // namespace quorvane::common
