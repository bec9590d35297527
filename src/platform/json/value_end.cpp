/*
 * Scans a JSON text byte by byte while it arrives in pieces. The members carry the state from one
 * call to the next, so a piece may end inside a string or right after a backslash. Nothing resets
 * them once an end is found.
 */
#include "platform/json/value_end.hpp"

namespace quorvane::platform::json {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a number or one of true, false and null is made of.
bool continuesScalar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::size_t FirstValueEnd::Feed(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (!started_) {
      if (isBlank(c)) continue;
      started_ = true;
      if (c == '{' || c == '[') {
        depth_ = 1;
      } else if (c == '"') {
        inString_ = true;
      } else {
        scalar_ = true;
      }
      continue;
    }
    if (scalar_) {
      // The ending byte is left out, unlike a closing quote or bracket: "12,3" gives 2, or 0 when
      // the comma opens the next piece.
      if (!continuesScalar(c)) return i;
      continue;
    }
    if (inString_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
        if (depth_ == 0) return i + 1;
      }
      continue;
    }
    if (c == '"') {
      inString_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if ((c == '}' || c == ']') && --depth_ == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace quorvane::platform::json
