#pragma once

// The properties the targets check on what production made of an input. A broken one prints
// what broke and aborts, which libFuzzer reports as a finding with the input that broke it.

#include <cstddef>
#include <string_view>

namespace quorvane::fuzz {

// Aborts with the message when the condition does not hold.
void Require(bool holds, std::string_view what);

// Where the text holds a character that drives a terminal instead of showing: a C0 control
// other than line feed and tab, DEL, or a C1 control (U+0080 to U+009F); npos when none.
std::size_t ControlCharacterAt(std::string_view text);

// Aborts unless the text, meant for the user's terminal, holds no such character.
void RequirePrintable(std::string_view text, std::string_view where);

// Aborts unless `produced` bytes stay within `perInputByte` times the input's size over what
// the smallest input gives (`base`): what an input makes grows in proportion to it.
void RequireLinear(std::size_t produced, std::size_t inputSize, std::size_t perInputByte, std::size_t base,
                   std::string_view what);

}  // namespace quorvane::fuzz
