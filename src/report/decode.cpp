/*
 * Turns report text into an AnalyzedReport through the shared field lists, and returns an empty
 * record beside the error on failure.
 */
#include "report/decode.hpp"

#include <utility>

#include "platform/json/reader.hpp"
#include "report/json_fields.hpp"

namespace quorvane::report {

common::Result<AnalyzedReport> DecodeAnalyzedReport(std::string_view text) {
  AnalyzedReport report;
  if (common::Error err = json::Decode(text, report)) return {AnalyzedReport{}, std::move(err)};
  return {std::move(report), common::Error()};
}

}  // namespace quorvane::report
