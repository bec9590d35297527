#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::platform::exec {

// Finds a program the way a shell does: a name containing "/" is taken as a path,
// otherwise each directory of PATH is tried in order (an empty entry means the current
// directory). Returns the path of the first executable regular file found.
std::optional<std::string> LookPath(std::string_view name);

}  // namespace quorvane::platform::exec
