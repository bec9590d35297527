/*
 * Turns durations and UTF-8 text into display form. Durations are handled as an unsigned
 * nanosecond count plus a sign, and split into units by integer arithmetic, so no floating-point
 * rounding enters. Quoting and counting walk the text one decoded rune at a time, while padding
 * measures display columns instead.
 */
#include "common/format.hpp"

#include <array>
#include <cstdint>

#include "common/utf8.hpp"

namespace quorvane::common {

namespace {

// "." and `fraction` written with `digits` decimal places, trailing zeros
// dropped; empty when the fraction is zero.
std::string fractionText(std::uint64_t fraction, int digits) {
  // Digits are filled from the right over a string of zeros, so leading zeros survive: 50 with 3
  // digits becomes "050" and then ".05". The fraction must be below 10^digits, or its upper digits
  // are lost.
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  const auto last = text.find_last_not_of('0');
  if (last == std::string::npos) return "";
  return "." + text.substr(0, last + 1);
}

// A count of small units written in a unit 10^digits times larger ("1.5" for 1500 and 3).
std::string decimalText(std::uint64_t count, int digits) {
  // For 1234567 and 6 digits the scale is 1000000, giving "1" and the fraction 234567, so
  // "1.234567".
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  return std::to_string(count / scale) + fractionText(count % scale, digits);
}

// Code points that are not shown as they are: controls, separators other than
// the ASCII space, format characters and private use. Unassigned code points are
// not tracked; they are shown as they are.
constexpr std::array kNonPrintable = {
    RuneRange{0x0000, 0x001F},   RuneRange{0x007F, 0x00A0},   RuneRange{0x00AD, 0x00AD},    RuneRange{0x0600, 0x0605},
    RuneRange{0x061C, 0x061C},   RuneRange{0x06DD, 0x06DD},   RuneRange{0x070F, 0x070F},    RuneRange{0x0890, 0x0891},
    RuneRange{0x08E2, 0x08E2},   RuneRange{0x1680, 0x1680},   RuneRange{0x180E, 0x180E},    RuneRange{0x2000, 0x200F},
    RuneRange{0x2028, 0x202F},   RuneRange{0x205F, 0x206F},   RuneRange{0x3000, 0x3000},    RuneRange{0xD800, 0xF8FF},
    RuneRange{0xFDD0, 0xFDEF},   RuneRange{0xFEFF, 0xFEFF},   RuneRange{0xFFF9, 0xFFFB},    RuneRange{0x110BD, 0x110BD},
    RuneRange{0x110CD, 0x110CD}, RuneRange{0x13430, 0x1343F}, RuneRange{0x1BCA0, 0x1BCA3},  RuneRange{0x1D173, 0x1D17A},
    RuneRange{0xE0001, 0xE0001}, RuneRange{0xE0020, 0xE007F}, RuneRange{0xF0000, 0x10FFFF},
};

// The mask clears the lowest bit of the low 16, so one comparison catches both 0x1FFFE and
// 0x1FFFF.
bool isPrintable(char32_t rune) {
  // U+xFFFE and U+xFFFF are noncharacters in every plane.
  if ((rune & 0xFFFE) == 0xFFFE) return false;
  return !InRuneRanges(kNonPrintable, rune);
}

void appendHexEscape(std::string& out, char kind, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '\\';
  out += kind;
  // Emits the highest hex digit first and keeps leading zeros: value 7 with 2 digits gives "07".
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

void appendEscapedRune(std::string& out, char32_t rune) {
  switch (rune) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (rune < ' ' || rune == 0x7F) {
    appendHexEscape(out, 'x', rune, 2);
  } else if (rune < 0x10000) {
    appendHexEscape(out, 'u', rune, 4);
  } else {
    appendHexEscape(out, 'U', rune, 8);
  }
}

std::string padding(std::string_view text, std::size_t width) {
  const std::size_t count = DisplayWidth(text);
  // The comparison comes before the subtraction because width - count is unsigned and would wrap
  // to a huge length for a text wider than the column.
  return count >= width ? std::string() : std::string(width - count, ' ');
}

}  // namespace

std::string FormatDuration(std::chrono::nanoseconds d) {
  const std::int64_t count = d.count();
  if (count == 0) return "0s";
  // Unsigned negation also covers the minimum value, whose magnitude has no signed form.
  const std::uint64_t magnitude =
      count < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  const std::string sign = count < 0 ? "-" : "";

  constexpr std::uint64_t kMicrosecond = 1'000;
  constexpr std::uint64_t kMillisecond = 1'000'000;
  constexpr std::uint64_t kSecond = 1'000'000'000;
  // Each limit is exclusive, so exactly 1000 ns is already written as "1µs".
  if (magnitude < kMicrosecond) return sign + std::to_string(magnitude) + "ns";
  if (magnitude < kMillisecond) return sign + decimalText(magnitude, 3) + "\u00B5s";
  if (magnitude < kSecond) return sign + decimalText(magnitude, 6) + "ms";

  const std::uint64_t wholeSeconds = magnitude / kSecond;
  // Only the seconds carry a fraction. For 3661.5 s, wholeSeconds is 3661 and this gives "1.5s";
  // minutes is then 61 and hours 1, so the result is "1h1m1.5s".
  const std::string seconds = std::to_string(wholeSeconds % 60) + fractionText(magnitude % kSecond, 9) + "s";
  const std::uint64_t minutes = wholeSeconds / 60;
  if (minutes == 0) return sign + seconds;
  const std::uint64_t hours = minutes / 60;
  // Leading zero units are left out, but once there are hours the minutes are written even when
  // zero.
  if (hours == 0) return sign + std::to_string(minutes) + "m" + seconds;
  return sign + std::to_string(hours) + "h" + std::to_string(minutes % 60) + "m" + seconds;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const DecodedRune decoded = DecodeRune(text);
    if (!decoded.valid) {
      // An invalid byte is escaped from the raw input, not from the decoded rune, so its value
      // stays visible: byte 0xFF becomes \xff.
      appendHexEscape(out, 'x', static_cast<unsigned char>(text[0]), 2);
    } else if (decoded.rune == '"' || decoded.rune == '\\') {
      out += '\\';
      out += static_cast<char>(decoded.rune);
    } else if (isPrintable(decoded.rune)) {
      // Copies the original bytes, so a printable multi-byte character needs no re-encoding.
      out += text.substr(0, decoded.width);
    } else {
      appendEscapedRune(out, decoded.rune);
    }
    text.remove_prefix(decoded.width);
  }
  out += '"';
  return out;
}

std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    // The loop ends only because each decoded width is at least one, also for an invalid byte.
    text.remove_prefix(DecodeRune(text).width);
    ++count;
  }
  return count;
}

// A text already as wide as the column comes back whole; padding never cuts it.
std::string PadRight(std::string_view text, std::size_t width) { return std::string(text) + padding(text, width); }

std::string PadLeft(std::string_view text, std::size_t width) { return padding(text, width) + std::string(text); }

}  // namespace quorvane::common
