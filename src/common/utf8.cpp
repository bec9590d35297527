/*
 * Decodes UTF-8 strictly and builds on that to measure and cut text for a terminal. DecodeRune is
 * the one place that reads sequences; the other functions advance by the width it reports, so
 * broken input moves them on by single bytes. Display width comes from two range tables searched
 * by InRuneRanges, and CutToColumns combines CutAtCharacter with DisplayWidth.
 */
#include "common/utf8.hpp"

#include <algorithm>
#include <array>
#include <iterator>

namespace quorvane::common {
namespace {

// Combining marks and variation selectors: drawn over the character before them.
constexpr std::array kZeroWidthRunes{
    RuneRange{0x0300, 0x036F}, RuneRange{0x0483, 0x0489}, RuneRange{0x1AB0, 0x1AFF},
    RuneRange{0x1DC0, 0x1DFF}, RuneRange{0x200B, 0x200D}, RuneRange{0x20D0, 0x20FF},
    RuneRange{0xFE00, 0xFE0F}, RuneRange{0xFE20, 0xFE2F}, RuneRange{0xE0100, 0xE01EF},
};

// East_Asian_Width W and F, and the emoji with default picture presentation, of the blocks
// a report can show; in ascending order.
constexpr std::array kWideRunes{
    RuneRange{0x1100, 0x115F},   RuneRange{0x231A, 0x231B},   RuneRange{0x23E9, 0x23EC},   RuneRange{0x23F0, 0x23F0},
    RuneRange{0x23F3, 0x23F3},   RuneRange{0x25FD, 0x25FE},   RuneRange{0x2614, 0x2615},   RuneRange{0x2648, 0x2653},
    RuneRange{0x267F, 0x267F},   RuneRange{0x2693, 0x2693},   RuneRange{0x26A1, 0x26A1},   RuneRange{0x26AA, 0x26AB},
    RuneRange{0x26BD, 0x26BE},   RuneRange{0x26C4, 0x26C5},   RuneRange{0x26CE, 0x26CE},   RuneRange{0x26D4, 0x26D4},
    RuneRange{0x26EA, 0x26EA},   RuneRange{0x26F2, 0x26F3},   RuneRange{0x26F5, 0x26F5},   RuneRange{0x26FA, 0x26FA},
    RuneRange{0x26FD, 0x26FD},   RuneRange{0x2705, 0x2705},   RuneRange{0x270A, 0x270B},   RuneRange{0x2728, 0x2728},
    RuneRange{0x274C, 0x274C},   RuneRange{0x274E, 0x274E},   RuneRange{0x2753, 0x2755},   RuneRange{0x2757, 0x2757},
    RuneRange{0x2795, 0x2797},   RuneRange{0x27B0, 0x27B0},   RuneRange{0x27BF, 0x27BF},   RuneRange{0x2B1B, 0x2B1C},
    RuneRange{0x2B50, 0x2B50},   RuneRange{0x2B55, 0x2B55},   RuneRange{0x2E80, 0xA4CF},   RuneRange{0xAC00, 0xD7A3},
    RuneRange{0xF900, 0xFAFF},   RuneRange{0xFE30, 0xFE4F},   RuneRange{0xFF00, 0xFF60},   RuneRange{0xFFE0, 0xFFE6},
    RuneRange{0x1F300, 0x1F64F}, RuneRange{0x1F900, 0x1F9FF}, RuneRange{0x20000, 0x2FFFD}, RuneRange{0x30000, 0x3FFFD},
};

constexpr char32_t kEmojiSelector = 0xFE0F;

// The validity test matters because a bad byte must take up a column and form a boundary of its
// own.
bool isZeroWidth(const DecodedRune& decoded) { return decoded.valid && InRuneRanges(kZeroWidthRunes, decoded.rune); }

}  // namespace

bool InRuneRanges(std::span<const RuneRange> ranges, char32_t rune) {
  // Finds the first range that starts after the code point, so only the one before it can hold it.
  // For U+231B in the wide table that is the range from U+231A to U+231B. The tables must stay
  // sorted for this search to work.
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), rune,
                                      [](char32_t r, const RuneRange& range) { return r < range.first; });
  return after != ranges.begin() && rune <= std::prev(after)->last;
}

DecodedRune DecodeRune(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Read without a length check, which is why the text must not be empty.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t width = 0;
  char32_t rune = 0;
  // The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so two-byte leads start at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    width = 2;
    rune = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    width = 3;
    rune = lead & 0x0F;
    // Below 0xA0 the value would fit two bytes; after 0xED, a second byte above 0x9F would give a
    // surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    width = 4;
    rune = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < width) return {};
  for (std::size_t i = 1; i < width; ++i) {
    const unsigned char next = byte(i);
    const unsigned char min = i == 1 ? low : 0x80;
    const unsigned char max = i == 1 ? high : 0xBF;
    if (next < min || next > max) return {};
    // Each further byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
    rune = (rune << 6) | (next & 0x3F);
  }
  return {rune, width, true};
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  while (!text.empty()) {
    const DecodedRune decoded = DecodeRune(text);
    text.remove_prefix(decoded.width);
    if (isZeroWidth(decoded)) continue;
    // The selector is only looked at here, not consumed; the next round counts it as zero. U+2764
    // followed by U+FE0F thus takes two columns in all.
    const bool pictured = !text.empty() && DecodeRune(text).rune == kEmojiSelector;
    width += pictured || (decoded.valid && InRuneRanges(kWideRunes, decoded.rune)) ? std::size_t{2} : std::size_t{1};
  }
  return width;
}

std::string_view CutAtCharacter(std::string_view text, std::size_t limit) {
  std::size_t end = 0;  // the last character boundary found within the limit
  std::size_t at = 0;
  while (at < text.size() && at <= limit) {
    const DecodedRune decoded = DecodeRune(text.substr(at));
    // A mark does not open a new boundary: for "e" and U+0301 (three bytes) with a limit of 2, the
    // end stays at 0 and the result is empty.
    if (!isZeroWidth(decoded)) end = at;
    at += decoded.width;
  }
  // Only a text that ran out within the limit gets here with at still inside it, and its end is a
  // boundary too.
  if (at <= limit) end = at;
  return text.substr(0, end);
}

std::string_view CutToColumns(std::string_view text, std::size_t columns) {
  std::string_view fits;
  for (std::size_t at = 0; at < text.size();) {
    at += DecodeRune(text.substr(at)).width;
    // When a mark follows, the cut falls back before its base character, so the pair is accepted
    // or refused as a whole. Each start is measured afresh because a selector can widen the
    // character ahead of it.
    const std::string_view cut = CutAtCharacter(text, at);
    if (DisplayWidth(cut) > columns) break;
    fits = cut;
  }
  return fits;
}

}  // namespace quorvane::common
