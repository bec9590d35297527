#include "cli/options.hpp"

#include <gtest/gtest.h>

namespace quorvane::cli {
namespace {

using Outcome = ParsedOptions::Outcome;

struct OptionCase {
  std::string name;
  std::vector<std::string> args;
  Outcome outcome;
  Options expected;
};

TEST(ParseOptions, KeepsWhatFollowsTheEndOfTheOptions) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"--no-wait"}, {}},
      {{"steps=1"}, {"steps=1"}},
      {{"--no-wait", "extra", "--steps=3"}, {"extra", "--steps=3"}},
      {{"--", "--steps=3"}, {"--steps=3"}},
      {{"--"}, {}},
      {{"-", "--no-wait"}, {"-", "--no-wait"}},
      {{"--steps", "extra"}, {}},  // a text option's value, not a stray word
  };
  for (const auto& [args, ignored] : cases)
    EXPECT_EQ(parseOptions(args).Ignored, ignored) << ::testing::PrintToString(args);
}

TEST(ParseOptions, AcceptsTheOptionSyntaxes) {
  const std::vector<OptionCase> cases = {
      {"nothing", {}, Outcome::Run, {}},
      {"one dash with equals", {"-steps=1,2"}, Outcome::Run, {.Steps = "1,2"}},
      {"two dashes, value as next argument", {"--steps", "1,2"}, Outcome::Run, {.Steps = "1,2"}},
      {"bare switch", {"--no-wait"}, Outcome::Run, {.NoWait = true}},
      {"switch =true", {"-disable-upload=true"}, Outcome::Run, {.DisableUpload = true}},
      {"switch =false after on", {"-force-update", "-force-update=false"}, Outcome::Run, {}},
      {"empty text value", {"--upload-report="}, Outcome::Run, {}},
      {"text value that looks like an option", {"--upload-report", "-x"}, Outcome::Run, {.UploadReport = "-x"}},
      {"stops at first non-option", {"--no-wait", "extra", "--steps=3"}, Outcome::Run, {.NoWait = true}},
      {"stops after --", {"--", "--steps=3"}, Outcome::Run, {}},
      {"lone dash is a non-option", {"-", "--no-wait"}, Outcome::Run, {}},
      {"all five",
       {"-disable-upload", "--upload-report=r.json", "-force-update", "--steps", "7", "-no-wait"},
       Outcome::Run,
       {.DisableUpload = true, .UploadReport = "r.json", .ForceUpdate = true, .Steps = "7", .NoWait = true}},
      {"-h", {"-h"}, Outcome::Help, {}},
      {"--help", {"--help"}, Outcome::Help, {}},
      {"help after a good option", {"--no-wait", "-help"}, Outcome::Help, {}},
      {"--version", {"--version"}, Outcome::Version, {}},
      {"-version after a good option", {"--no-wait", "-version", "--steps=1"}, Outcome::Version, {}},
      {"version after the options end", {"--", "--version"}, Outcome::Run, {}},
      {"unknown option", {"--verbose"}, Outcome::Invalid, {}},
      {"text option without value", {"--steps"}, Outcome::Invalid, {}},
      {"switch with a bad value", {"--no-wait=yes"}, Outcome::Invalid, {}},
      {"three dashes", {"---steps=1"}, Outcome::Invalid, {}},
      {"name missing before equals", {"-=1"}, Outcome::Invalid, {}},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ParsedOptions parsed = parseOptions(c.args);
    EXPECT_EQ(parsed.Result, c.outcome);
    if (c.outcome == Outcome::Invalid) {
      EXPECT_FALSE(parsed.Error.empty());
      continue;
    }
    if (c.outcome != Outcome::Run) continue;
    EXPECT_EQ(parsed.Values.DisableUpload, c.expected.DisableUpload);
    EXPECT_EQ(parsed.Values.UploadReport, c.expected.UploadReport);
    EXPECT_EQ(parsed.Values.ForceUpdate, c.expected.ForceUpdate);
    EXPECT_EQ(parsed.Values.Steps, c.expected.Steps);
    EXPECT_EQ(parsed.Values.NoWait, c.expected.NoWait);
  }
}

TEST(UsageText, ListsEveryOptionWithItsHelp) {
  const std::string usage = usageText("quorvane-cli");
  for (const char* expected : {"-disable-upload", "-upload-report", "-force-update", "-steps", "-no-wait", "-version",
                               "Desativa o envio do relatório para o servidor",
                               "Não aguarda interação do usuário ao final (modo script/batch)"}) {
    EXPECT_NE(usage.find(expected), std::string::npos) << expected;
  }
}

}  // namespace
}  // namespace quorvane::cli
