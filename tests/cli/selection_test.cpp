#include "cli/selection.hpp"

#include <gtest/gtest.h>

namespace quorvane::cli {
namespace {

struct StepsCase {
  std::string raw;
  std::vector<std::int64_t> expected;
  std::vector<std::string> warnedPieces;
};

TEST(ParseSteps, ReadsNumbersAndWarnsAboutTheRest) {
  const std::vector<StepsCase> cases = {
      {"", {}, {}},
      {"   ", {}, {}},
      {"3", {3}, {}},
      {" 2 , 5 ", {2, 5}, {}},
      {"7,1,7", {7, 1, 7}, {}},
      {"9,-1", {9, -1}, {}},
      {"+4", {4}, {}},
      {"+-3", {}, {"+-3"}},
      {"++3", {}, {"++3"}},
      {"1,,2,", {1, 2}, {}},
      {"x,,y", {}, {"x", "y"}},
      {"1, a b ,2", {1, 2}, {"a b"}},
      {"1.5", {}, {"1.5"}},
      {"99999999999999999999", {}, {"99999999999999999999"}},
  };
  for (const StepsCase& c : cases) {
    SCOPED_TRACE("steps=" + c.raw);
    ::testing::internal::CaptureStderr();
    std::vector<std::int64_t> steps = parseSteps(c.raw);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(steps, c.expected);
    std::size_t lines = 0;
    for (char ch : log) lines += ch == '\n';
    EXPECT_EQ(lines, c.warnedPieces.size()) << log;
    for (const std::string& piece : c.warnedPieces) {
      EXPECT_NE(log.find("AVISO: ID de etapa inválido ignorado: '" + piece + "'\n"), std::string::npos) << log;
    }
  }
}

}  // namespace
}  // namespace quorvane::cli
