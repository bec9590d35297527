// The report file of upload mode: any text either fails to decode or gives a report whose
// file form reads back to the same report.

#include <cstdlib>

#include "fuzz_input.hpp"
#include "platform/json/writer.hpp"
#include "report/decode.hpp"
#include "report/json_fields.hpp"

namespace json = quorvane::platform::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [report, err] = quorvane::report::DecodeAnalyzedReport(quorvane::fuzz::AsText(data, size));
  if (err) return 0;
  const json::EncodeResult written = json::Encode(report, json::Form::Indented);
  if (written.Err) std::abort();  // every decoded value has a file form
  auto [again, againErr] = quorvane::report::DecodeAnalyzedReport(written.Text);
  if (againErr || json::Encode(again, json::Form::Indented).Text != written.Text) std::abort();
  return 0;
}
