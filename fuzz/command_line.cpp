// The command line: the arguments after the program's name, apart by NUL bytes, read as the
// client reads them, and the step selection read from the "steps" option. A refusal always says
// why; options that read give the same values when written back in their long form; and the
// selection, written back, reads to itself.

#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "cli/selection.hpp"
#include "fuzz_input.hpp"
#include "invariants.hpp"

namespace fz = quorvane::fuzz;
namespace cli = quorvane::cli;

namespace {

std::vector<std::string> argumentsOf(std::string_view text) {
  std::vector<std::string> args;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\0'), text.size());
    args.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return args;
}

std::vector<std::string> longForm(const cli::Options& values) {
  const auto on = [](bool value) { return value ? "true" : "false"; };
  return {std::string("--disable-upload=") + on(values.DisableUpload),
          std::string("--force-update=") + on(values.ForceUpdate), std::string("--no-wait=") + on(values.NoWait),
          "--steps=" + values.Steps, "--upload-report=" + values.UploadReport};
}

bool sameValues(const cli::Options& a, const cli::Options& b) {
  return a.DisableUpload == b.DisableUpload && a.UploadReport == b.UploadReport && a.ForceUpdate == b.ForceUpdate &&
         a.Steps == b.Steps && a.NoWait == b.NoWait;
}

std::string joined(const std::vector<std::int64_t>& steps) {
  std::string text;
  for (const std::int64_t step : steps) text += (text.empty() ? "" : ",") + std::to_string(step);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cli::ParsedOptions parsed = cli::parseOptions(argumentsOf(fz::AsText(data, size)));
  fz::Require((parsed.Result == cli::ParsedOptions::Outcome::Invalid) == !parsed.Error.empty(),
              "a refusal without a reason, or a reason without a refusal");
  if (parsed.Result != cli::ParsedOptions::Outcome::Run) return 0;

  const cli::ParsedOptions again = cli::parseOptions(longForm(parsed.Values));
  fz::Require(again.Result == cli::ParsedOptions::Outcome::Run && sameValues(again.Values, parsed.Values),
              "the options written back read differently");
  const std::vector<std::int64_t> steps = cli::parseSteps(parsed.Values.Steps);
  fz::Require(cli::parseSteps(joined(steps)) == steps, "the step selection written back reads differently");
  return 0;
}
