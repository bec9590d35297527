#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/format.hpp"

namespace quorvane::common {
namespace {

TEST(Quote, EscapesLikePercentQ) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"abc def", R"("abc def")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      // Printable text beyond ASCII stays as it is.
      {"ação, não", "\"ação, não\""},
      {"⚠️ Atenção ✅ 😀", "\"⚠️ Atenção ✅ 😀\""},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
      // Bytes that are not UTF-8: stray, truncated, overlong, surrogate, too large.
      {"a\xff"
       "b",
       R"("a\xffb")"},
      {"\xC3", R"("\xc3")"},
      {"\xC0\xAF", R"("\xc0\xaf")"},
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},
      {"\xF4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      // Code points that are valid but not printable.
      {"\u0085", R"("\u0085")"},
      {"\u00A0", R"("\u00a0")"},
      {"\u00AD", R"("\u00ad")"},
      {"a\u200Db", R"("a\u200db")"},
      {"\u2028\u2029", R"("\u2028\u2029")"},
      {"\uFEFF", R"("\ufeff")"},
      {"\uE000", R"("\ue000")"},
      {"\U000E0001", R"("\U000e0001")"},
      {"\U0010FFFF", R"("\U0010ffff")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.text), c.want) << "text bytes: " << c.text.size();
  }
}

}  // namespace
}  // namespace quorvane::common
