#include "presenter/presenter.hpp"

namespace quorvane::presenter {

std::string FormatFullReport(const report::AnalyzedReport&) { return {}; }

}  // namespace quorvane::presenter
