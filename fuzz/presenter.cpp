// The printed report of any report that decodes: the presenter cannot fail, whatever the values
// and whichever parts are missing; what it prints holds no control character, and grows in
// proportion to the report. Documents deeper than 256 levels are left out, as in report_file:
// a status-page tree is printed with an indentation that grows with its depth, and what a
// capture keeps is bounded where it is taken.

#include <string>

#include "cli/run_inputs.hpp"
#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "presenter/presenter.hpp"
#include "report/decode.hpp"

namespace fz = quorvane::fuzz;

namespace {

constexpr std::size_t kMaxDepth = 256;

std::string printed(const quorvane::report::AnalyzedReport& report) {
  static const auto settings = quorvane::cli::makePresenterSettings(fz::BuiltInSettings());
  return quorvane::presenter::FormatFullReport(settings, report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fz::AsText(data, size);
  if (fz::JSONNestingDepth(text) > kMaxDepth) return 0;
  auto [report, err] = quorvane::report::DecodeAnalyzedReport(text);
  if (err) return 0;
  const std::string out = printed(report);
  fz::RequirePrintable(out, "the printed report");
  // A list element of three bytes ("{},") prints a row of a table.
  static const std::size_t emptyReport = printed(quorvane::report::DecodeAnalyzedReport("{}").Value).size();
  fz::RequireLinear(out.size(), size, 256, emptyReport, "the printed report");
  return 0;
}
