#pragma once

#include <string_view>
#include <utility>

#include "common/error.hpp"
#include "report/report.hpp"

namespace quorvane::report {

// Reads a report file's text (upload mode): the document's members are matched to
// the fields by key (ignoring case when no key matches exactly), unknown members are
// skipped, and a value of the wrong kind makes the whole text invalid.
common::Result<AnalyzedReport> DecodeAnalyzedReport(std::string_view text);

}  // namespace quorvane::report
