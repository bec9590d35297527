// Texts from servers, tools and the machine reach the printed report without anything a
// terminal would take as a command.

#include <string>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "platform/json/texts.hpp"
#include "presenter/presenter.hpp"
#include "report/decode.hpp"
#include "report/json_fields.hpp"
#include "report/steps.hpp"
#include "support/files.hpp"
#include "support/terminal.hpp"

namespace quorvane::presenter {
namespace {

bool isStepID(const std::string& text) {
  if (text == report::kStartCapture || text == report::kEndCapture) return true;
  for (const report::StepInfo& step : report::kSteps) {
    if (step.ID == text) return true;
  }
  return false;
}

TEST(OutsideText, EveryTextOfTheReportIsPrintedWithoutCommands) {
  auto [analyzed, err] = report::DecodeAnalyzedReport(
      quorvane::testing::ReadFile(std::string(QV_FIXTURES_DIR) + "/report/analyzed_report.json"));
  ASSERT_FALSE(err) << err.Message();
  // Every text but the step identifiers, which choose the sections, ends in a screen clear, a
  // line break, a bell and a C1 control sequence introducer.
  const std::string hostile = "\x1b[2J\n\x07\xC2\x9B";
  platform::json::RewriteTexts(analyzed,
                               [&](const std::string& text) { return isStepID(text) ? text : text + hostile; });

  const std::string printed = FormatFullReport({}, analyzed);
  EXPECT_EQ(quorvane::testing::FirstTerminalCommand(printed), "");
  EXPECT_EQ(printed.find("[2J\n"), std::string::npos) << "a line break from a text was printed";
  const std::string R(common::kReplacementCharacter);
  std::size_t shown = 0;
  for (std::size_t at = printed.find("[2J" + R + R + R); at != std::string::npos;
       at = printed.find("[2J" + R + R + R, at + 1)) {
    ++shown;
  }
  EXPECT_GE(shown, 40u) << printed;
}

}  // namespace
}  // namespace quorvane::presenter
