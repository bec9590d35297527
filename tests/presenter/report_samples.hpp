#pragma once

// Reports shared by the presenter tests.

#include <string>

#include "report/report.hpp"

namespace quorvane::presenter::testing {

// Tue, 14 Nov 2023 19:13:20 in a zone three hours west of UTC named "-03".
common::Time SampleTime();

// A run in which only the tool check ran, with no locator from the server.
report::AnalyzedReport MinimalReport();

// The expected text of a fixture under tests/fixtures/presenter/.
std::string Fixture(const std::string& name);

}  // namespace quorvane::presenter::testing
