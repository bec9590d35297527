/*
 * Turns a broken property into an abort that carries a message. The other checks work out their
 * condition and wording, then end in Require, which is where the process stops. They keep no
 * state, so they can be called in any order.
 */
#include "invariants.hpp"

#include <cstdlib>
#include <string>

#include <sanitizer/common_interface_defs.h>

#include "common/format.hpp"
#include "common/utf8.hpp"

namespace quorvane::fuzz {

void Require(bool holds, std::string_view what) {
  if (holds) return;
  // Through the sanitizers' report, which still reaches the log when libFuzzer has closed the
  // targets' standard error (-close_fd_mask) to keep the client's log lines out of it.
  __sanitizer_report_error_summary(("invariant broken: " + std::string(what)).c_str());
  std::abort();
}

std::size_t ControlCharacterAt(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const common::DecodedRune rune = common::DecodeRune(text.substr(at));
    // An undecodable byte counts as U+FFFD: a lone 0x9F passes, while the pair C2 9F is reported
    // as U+009F.
    const char32_t c = rune.valid ? rune.rune : U'\uFFFD';
    if ((c < 0x20 && c != U'\n' && c != U'\t') || (c >= 0x7F && c <= 0x9F)) return at;
    at += rune.width;
  }
  return std::string_view::npos;
}

void RequirePrintable(std::string_view text, std::string_view where) {
  const std::size_t at = ControlCharacterAt(text);
  if (at == std::string_view::npos) return;
  // The excerpt starts up to 40 bytes before the character: at 100, it covers bytes 60 to 139.
  std::size_t from = at < 40 ? 0 : at - 40;
  while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;  // a whole character
  Require(false, std::string(where) + " holds a control character at byte " + std::to_string(at) + ": " +
                     common::Quote(text.substr(from, 80)));
}

void RequireLinear(std::size_t produced, std::size_t inputSize, std::size_t perInputByte, std::size_t base,
                   std::string_view what) {
  // The bound itself is allowed: with base 100, 256 per byte and 3 bytes of input, 868 passes and
  // 869 aborts.
  Require(produced <= base + perInputByte * inputSize,
          std::string(what) + ": " + std::to_string(produced) + " bytes from an input of " + std::to_string(inputSize) +
              " (bound " + std::to_string(base) + " + " + std::to_string(perInputByte) + " per byte)");
}

}  // namespace quorvane::fuzz
