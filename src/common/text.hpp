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

// Stands on the terminal for every character that could move the cursor, clear the screen or
// start an escape sequence, and for every byte that is not UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\uFFFD";

// A text from outside (servers, tools, files, the machine) as it may be shown inside a line of
// ours: the C0 controls, line feed and tab among them, DEL, the C1 controls U+0080 to U+009F
// and every byte that is not UTF-8 become kReplacementCharacter, one for each. A text with none
// of them comes back as it was.
std::string TerminalText(std::string_view text);

}  // namespace quorvane::common
