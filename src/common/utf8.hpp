#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace quorvane::common {

// One decoded code point and the number of bytes it took. An invalid sequence
// (bad lead byte, truncated, overlong, surrogate, beyond U+10FFFF) is reported
// as valid == false with width 1, so that callers step over one byte at a time.
struct DecodedRune {
  char32_t rune = 0;
  std::size_t width = 1;
  bool valid = false;
};

// An inclusive range of code points.
struct RuneRange {
  char32_t first;
  char32_t last;
};

// Whether the code point lies in one of the ranges, which are in ascending order and apart.
bool InRuneRanges(std::span<const RuneRange> ranges, char32_t rune);

// Decodes the code point at the start of a non-empty text.
DecodedRune DecodeRune(std::string_view text);

// The columns a terminal gives a UTF-8 text, so that tables line up on screen: East Asian
// wide characters and emoji shown as pictures count two, as does any character followed by
// the emoji selector U+FE0F; combining marks and variation selectors count zero; every
// other character, and every byte that is not UTF-8, counts one.
std::size_t DisplayWidth(std::string_view text);

// The longest start of the text of at most `limit` bytes that ends between two whole
// characters: never inside a multi-byte sequence, nor before a mark that belongs to the
// character ahead of it.
std::string_view CutAtCharacter(std::string_view text, std::size_t limit);

// The longest start of the text that a terminal shows in at most `columns` columns, cut between
// two whole characters as CutAtCharacter cuts.
std::string_view CutToColumns(std::string_view text, std::size_t columns);

}  // namespace quorvane::common
