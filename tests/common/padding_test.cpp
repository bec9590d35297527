/*
 * Checks counting characters in UTF-8 text and padding text to a width. The two measures differ:
 * counting goes by code point, with each invalid byte counted as one, while padding goes by the
 * columns a terminal uses.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/format.hpp"

namespace quorvane::common {
namespace {

TEST(CodePointCount, CountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t want;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"ação", 4},
      {"😀", 1},
      {"⚠️", 2},  // the sign and its variation selector
      {"a\xff"
       "b",
       3},
      {"\xE2\x9C", 2},  // a truncated sequence counts byte by byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePointCount(c.text), c.want) << c.text;
  }
}

// "✅ Bom" has 5 code points but fills 6 columns, so a width of 7 adds one space. Text already at
// or beyond the width comes back unchanged, never cut.
TEST(Padding, WidthCountsTerminalColumns) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string right;
    std::string left;
  };
  const std::vector<Case> cases = {
      {"abc", 6, "abc   ", "   abc"},
      {"Região", 8, "Região  ", "  Região"},
      {"✅ Bom", 7, "✅ Bom ", " ✅ Bom"},
      {"⚠️ Atenção", 12, "⚠️ Atenção  ", "  ⚠️ Atenção"},
      {"😀", 3, "😀 ", " 😀"},
      {"exato", 5, "exato", "exato"},
      {"comprido demais", 4, "comprido demais", "comprido demais"},
      {"", 2, "  ", "  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadRight(c.text, c.width), c.right) << c.text;
    EXPECT_EQ(PadLeft(c.text, c.width), c.left) << c.text;
  }
}

}  // namespace
}  // namespace quorvane::common
