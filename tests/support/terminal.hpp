#pragma once

#include <string>
#include <string_view>

namespace quorvane::testing {

// The first thing in the text that a terminal would take as a command rather than show: a
// control character other than the line feed (C0, DEL, C1) or a byte that is not UTF-8, with
// its place and the text around it; "" when there is none.
std::string FirstTerminalCommand(std::string_view text);

}  // namespace quorvane::testing
