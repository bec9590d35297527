/*
 * Feeds tab-separated text and layout settings to Align and compares the whole result. A tab ends
 * a cell, and neighbouring lines that have a cell in the same column share that column's width,
 * which is the widest cell plus padding, or the minimum width if that is larger. Text after a
 * line's last tab is copied without padding.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tabwriter/tabwriter.hpp"

namespace quorvane::platform::tabwriter {
namespace {

struct AlignCase {
  std::string name;
  Settings settings;
  std::string input;
  std::string want;
};

// Used by the cases that are about cell boundaries and character widths rather than about the
// settings.
constexpr Settings kTwoBlanks{.MinWidth = 0, .TabWidth = 0, .Padding = 2, .PadChar = ' '};

TEST(TabwriterTest, AlignsColumnsLikeElasticTabStops) {
  // In the second case the first column is 3 + 2 = 5 wide, so a gets four blanks and ccc two.
  // Width means terminal columns: ❌ DOWN takes 2 + 1 + 4 = 7 and 漢字 takes 4, so they get two and
  // five blanks. With tab padding, 8 + 1 = 9 rounds up to the stop at 16: the one-letter cell
  // needs two tabs, the eight-letter cell one.
  const std::vector<AlignCase> cases = {
      {"empty text", kTwoBlanks, "", ""},
      {"columns padded to the widest cell", kTwoBlanks, "a\tbb\tc\nccc\td\te\n", "a    bb  c\nccc  d   e\n"},
      {"text after the last tab is no column", kTwoBlanks, "x\tlong last cell\nyy\tz\n", "x   long last cell\nyy  z\n"},
      {"a line without tabs ends the block", kTwoBlanks, "a\tb\n\nlonger\tc\n", "a  b\n\nlonger  c\n"},
      {"a line with fewer cells ends only the inner column", kTwoBlanks, "a\tbbbb\tc\nd\te\nf\tg\th\n",
       "a  bbbb  c\nd  e\nf  g  h\n"},
      {"widths count code points, not bytes", kTwoBlanks, "ação\tx\nab\ty\n", "ação  x\nab    y\n"},
      {"emoji with variation selector count two", kTwoBlanks, "⚠️ Atenção\tx\n✅ Bom\ty\n",
       "⚠️ Atenção  x\n✅ Bom      y\n"},
      {"widths are terminal columns: wide emoji and CJK count two", kTwoBlanks,
       "❌ DOWN\tx\n⚠️ 503\ty\n✅ UP\tz\n漢字\tw\n",
       "❌ DOWN  x\n⚠️ 503   y\n✅ UP    z\n漢字     w\n"},
      {"empty cells are padded too", kTwoBlanks, "\tx\nabc\ty\n", "     x\nabc  y\n"},
      {"an empty last cell keeps the column", kTwoBlanks, "a\t\nbbb\tc\n", "a    \nbbb  c\n"},
      {"no final line feed", kTwoBlanks, "a\tb\ncc\td", "a   b\ncc  d"},
      {"a final tab without line feed ends no cell", kTwoBlanks, "a\tb\ncc\t", "a  b\ncc"},
      {"minimum width wins over narrow cells",
       {.MinWidth = 6, .TabWidth = 0, .Padding = 1, .PadChar = ' '},
       "a\tb\nabc\td\n",
       "a     b\nabc   d\n"},
      {"cells wider than the minimum",
       {.MinWidth = 3, .TabWidth = 0, .Padding = 1, .PadChar = ' '},
       "abcde\tb\n",
       "abcde b\n"},
      {"padding character",
       {.MinWidth = 0, .TabWidth = 0, .Padding = 2, .PadChar = '.'},
       "a\tb\nabc\td\n",
       "a....b\nabc..d\n"},
      {"tab padding ends on the next tab stop",
       {.MinWidth = 0, .TabWidth = 8, .Padding = 1, .PadChar = '\t'},
       "a\tb\nabcdefgh\tc\n",
       "a\t\tb\nabcdefgh\tc\n"},
      {"tabs without width cannot pad",
       {.MinWidth = 0, .TabWidth = 0, .Padding = 1, .PadChar = '\t'},
       "a\tb\n",
       "ab\n"},
  };
  // The case name goes into the failure message, since several inputs differ only slightly.
  for (const AlignCase& c : cases) {
    EXPECT_EQ(Align(c.input, c.settings), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quorvane::platform::tabwriter
