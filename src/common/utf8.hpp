#pragma once

#include <cstddef>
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

// Decodes the code point at the start of a non-empty text.
DecodedRune DecodeRune(std::string_view text);

}  // namespace quorvane::common
