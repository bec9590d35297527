#pragma once

#include <string>

namespace quorvane::cli {

// Asks the update server for newer versions and applies a mandatory update, or an
// optional one when forced. Returns true when the executable was replaced: the user
// must start the program again.
bool checkAndApplyUpdate(const std::string& updateServerURL, const std::string& clientVersion, bool forceUpdate);

}  // namespace quorvane::cli
