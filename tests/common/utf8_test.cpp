#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quorvane::common {
namespace {

TEST(DisplayWidth, CountsTheColumnsATerminalGives) {
  struct Case {
    std::string text;
    std::size_t want;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"ação", 4},
      {"e\u0301", 1},       // a combining accent adds nothing
      {"\u26A0", 1},        // the warning sign alone is shown as text
      {"⚠️", 2},        // with U+FE0F it is shown as a picture
      {"ℹ️ Info", 7},   // the same for the information sign
      {"✅", 2},             // U+2705: a picture by default
      {"❌", 2},             // U+274C
      {"⚪", 2},             // U+26AA
      {"\u2714", 1},        // the heavy check mark is text by default
      {"😀", 2},             // U+1F600
      {"🎧", 2},             // U+1F3A7
      {"🤖", 2},          // U+1F916
      {"漢字", 4},          // CJK ideographs
      {"한", 2},            // a Hangul syllable
      {"ｱ", 1},             // U+FF71, half-width katakana
      {"Ａ", 2},            // U+FF21, full-width letter
      {"\xEF\xB8\x8F", 0},  // a variation selector alone
      {"a\xff"
       "b",
       3},              // a byte that is not UTF-8 counts one
      {"\xE2\x9C", 2},  // as does each byte of a cut sequence
      {"─┌└", 3},       // box drawing is narrow
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayWidth(c.text), c.want) << c.text;
  }
}

TEST(CutAtCharacter, KeepsWholeCharactersWithinTheLimit) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"abcdef", 3, "abc"},
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 0, ""},
      {"ççç", 5, "çç"},  // never half of the third "ç"
      {"ççç", 4, "çç"},
      {"a✅b", 3, "a"},  // the check mark takes three bytes
      {"a✅b", 4, "a✅"},
      {"😀x", 3, ""},
      {"e\u0301x", 2, ""},  // the accent belongs to the "e"
      {"e\u0301x", 3, "e\u0301"},
      {"⚠️ Atenção", 3, ""},  // the sign goes with its selector
      {"⚠️ Atenção", 6, "⚠️"},
      {"a\xff\xfe"
       "b",
       2, "a\xff"},  // bytes that are not UTF-8 stand alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutAtCharacter(c.text, c.limit), c.want) << c.text << " / " << c.limit;
  }
}

TEST(CutToColumns, KeepsWholeCharactersWithinTheColumns) {
  struct Case {
    std::string text;
    std::size_t columns;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"abcdef", 3, "abc"},
      {"abc", 5, "abc"},
      {"abc", 0, ""},
      {"Saúde das Aplicações", 5, "Saúde"},  // two-byte letters take one column
      {"a😀b", 2, "a"},                       // the face takes two
      {"a😀b", 3, "a😀"},
      {"⚠️ Atenção", 1, ""},  // the sign and its selector take two
      {"⚠️ Atenção", 4, "⚠️ A"},
      {"e\u0301xy", 2, "e\u0301x"},  // the accent takes none and stays with its letter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutToColumns(c.text, c.columns), c.want) << c.text << " / " << c.columns;
  }
}

}  // namespace
}  // namespace quorvane::common
