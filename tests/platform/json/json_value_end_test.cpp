#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/value_end.hpp"

namespace quorvane::platform::json {
namespace {

constexpr std::size_t kOpen = std::string_view::npos;

TEST(FirstValueEnd, FindsTheEndOfTheFirstValueHoweverTheTextIsCut) {
  struct Case {
    std::string text;
    std::size_t want;  // bytes up to the end of the first value; kOpen: not ended
  };
  const std::vector<Case> cases = {
      {R"({"a":1}{"b":2})", 7},
      {" \r\n\t[1,[2],{}] trailing", 14},
      {R"({"a":"}]\"{","b":[]}x)", 20},
      {R"("a \\" x)", 6},
      {R"("\"")", 4},
      {"123 456", 3},
      {"-1.5e+3,", 7},
      {"true}", 4},
      {"null", kOpen},  // a literal may go on until a byte that cannot continue it
      {R"({"a":[1,2)", kOpen},
      {R"({"a":"})", kOpen},
      {"", kOpen},
      {"   ", kOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FirstValueEnd().Feed(c.text), c.want);
    // Fed byte by byte, the value ends inside the piece that holds its last byte.
    FirstValueEnd scanner;
    std::size_t ended = kOpen;
    for (std::size_t i = 0; i < c.text.size() && ended == kOpen; ++i) {
      const std::size_t inPiece = scanner.Feed(std::string_view(c.text).substr(i, 1));
      if (inPiece != kOpen) ended = i + inPiece;
    }
    EXPECT_EQ(ended, c.want);
  }
}

}  // namespace
}  // namespace quorvane::platform::json
