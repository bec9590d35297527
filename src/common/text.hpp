#pragma once

#include <string>
#include <string_view>

namespace quorvane::common {

// ASCII lower case; other bytes (UTF-8 sequences among them) stay as they are.
std::string ToLower(std::string_view text);

// Whether two texts are equal ignoring ASCII case.
bool EqualFold(std::string_view a, std::string_view b);

// The text without leading and trailing blanks (space, tab, CR, LF, vertical tab, form feed).
std::string_view TrimSpace(std::string_view text);

}  // namespace quorvane::common
