// The report file of upload mode: any text either fails to decode or gives a report whose upload
// body (the compact form) and file form (indented) both read back to themselves, and whose upload
// body grows in proportion to the text. The file form is checked on documents up to 256 levels
// deep: its indentation grows with the depth on every line, so a deeper tree from a file would
// only measure that growth (what a capture keeps is bounded where it is taken).

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "platform/json/writer.hpp"
#include "report/decode.hpp"
#include "report/json_fields.hpp"

namespace fz = quorvane::fuzz;
namespace common = quorvane::common;
namespace json = quorvane::platform::json;

namespace {

constexpr std::size_t kIndentedRoundTripDepth = 256;

// The report a form reads back to, which has the very same form.
quorvane::report::AnalyzedReport readBack(const std::string& text, json::Form form, std::string_view name) {
  auto [again, err] = quorvane::report::DecodeAnalyzedReport(text);
  fz::Require(!err, std::string(name) + " does not read back: " + err.Message());
  fz::Require(json::Encode(again, form).Value == text, std::string(name) + " reads back to another report");
  return std::move(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fz::AsText(data, size);
  auto [report, err] = quorvane::report::DecodeAnalyzedReport(text);
  if (err) return 0;
  const common::Result<std::string> upload = json::Encode(report, json::Form::Compact);
  fz::Require(!upload.Err, "a decoded report has no upload body: " + upload.Err.Message());
  (void)readBack(upload.Value, json::Form::Compact, "the upload body");
  // An empty list element ("{}," in three bytes) comes back with every member its record always
  // writes; nothing else grows faster than the text.
  static const std::size_t emptyReport =
      json::Encode(quorvane::report::DecodeAnalyzedReport("{}").Value, json::Form::Compact).Value.size();
  fz::RequireLinear(upload.Value.size(), size, 256, emptyReport, "the upload body");

  if (fz::JSONNestingDepth(text) > kIndentedRoundTripDepth) return 0;
  const common::Result<std::string> file = json::Encode(report, json::Form::Indented);
  fz::Require(!file.Err, "a decoded report has no file form: " + file.Err.Message());
  const auto fromFile = readBack(file.Value, json::Form::Indented, "the file form");
  fz::Require(json::Encode(fromFile, json::Form::Compact).Value == upload.Value,
              "the two forms hold different reports");
  return 0;
}
