#pragma once

// What each module below the entry receives, built from the settings: nothing below the entry
// reads them itself.

#include <string>

#include "analysis/analysis.hpp"
#include "config/config.hpp"
#include "diagnostics/diagnostics.hpp"
#include "presenter/presenter.hpp"

namespace quorvane::cli {

diagnostics::SuiteConfig makeSuiteConfig(const config::Settings& settings, std::string sessionID);

analysis::AnalysisSettings makeAnalysisSettings(const config::Settings& settings);

presenter::PresenterSettings makePresenterSettings(const config::Settings& settings);

}  // namespace quorvane::cli
