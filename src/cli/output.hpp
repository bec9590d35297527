#pragma once

#include <string_view>

namespace quorvane::cli {

// Writes user-facing text to standard output at once, so that it shows immediately
// even when the output is a pipe or a file.
void writeOut(std::string_view text);

}  // namespace quorvane::cli
