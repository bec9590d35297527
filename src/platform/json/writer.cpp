#include "platform/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <utility>

#include "common/errorf.hpp"
#include "common/utf8.hpp"

namespace quorvane::platform::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes below 0x80 that go out unchanged: printable ASCII except the quote, the
// backslash and the characters that HTML gives a meaning to.
constexpr bool isSafeASCII(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void appendEscapedASCII(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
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
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    default:
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
  }
}

// Plain notation from the shortest digits: "d.ddde±X" becomes digits with the point
// moved, padded with zeros. (to_chars' own fixed form would print every digit of the
// exact binary value of a large number, e.g. 123456789012345683968 for 1.2345678901234568e20.)
void appendPlain(std::string& out, std::string_view scientific) {
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exponentText = scientific.substr(e + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
}

// Shortest text that reads back as the same value of type F, in plain notation
// for 0 and for magnitudes in [1e-6, 1e21), in exponent notation otherwise with the
// exponent's leading zero dropped ("1e-07" becomes "1e-7").
template <typename F>
void appendFloat(std::string& out, F value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::size_t n = static_cast<std::size_t>(end - buffer);
  const F magnitude = std::fabs(value);
  if (magnitude == 0 || (magnitude >= F(1e-6) && magnitude < F(1e21))) {
    appendPlain(out, std::string_view(buffer, n));
    return;
  }
  if (n >= 4 && buffer[n - 4] == 'e' && buffer[n - 3] == '-' && buffer[n - 2] == '0') {
    buffer[n - 2] = buffer[n - 1];
    --n;
  }
  out.append(buffer, n);
}

template <typename F>
bool failIfNotFinite(Writer& w, F value) {
  if (std::isfinite(value)) return false;
  const char* name = std::isnan(value) ? "NaN" : (value > 0 ? "+Inf" : "-Inf");
  w.Fail(common::Errorf("json: unsupported value: %s", name));
  return true;
}

}  // namespace

void Writer::String(std::string_view text) {
  out_ += '"';
  std::size_t start = 0;  // first byte not yet copied
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isSafeASCII(c)) {
      ++i;
      continue;
    }
    if (c < 0x80) {
      out_.append(text, start, i - start);
      appendEscapedASCII(out_, c);
      start = ++i;
      continue;
    }
    const common::DecodedRune rune = common::DecodeRune(text.substr(i));
    if (!rune.valid) {
      out_.append(text, start, i - start);
      out_ += "\\ufffd";
      start = ++i;
      continue;
    }
    // Line and paragraph separators end a line in JavaScript; keep them escaped.
    if (rune.rune == 0x2028 || rune.rune == 0x2029) {
      out_.append(text, start, i - start);
      out_ += rune.rune == 0x2028 ? "\\u2028" : "\\u2029";
      start = i + rune.width;
    }
    i += rune.width;
  }
  out_.append(text, start, text.size() - start);
  out_ += '"';
}

void Writer::Int(std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
}

void Writer::Float64(double value) {
  if (failIfNotFinite(*this, value)) {
    out_ += '0';  // keeps the text well formed; it is dropped anyway
    return;
  }
  appendFloat(out_, value);
}

void Writer::Float32(float value) {
  if (failIfNotFinite(*this, value)) {
    out_ += '0';
    return;
  }
  appendFloat(out_, value);
}

void Writer::Bool(bool value) { out_ += value ? "true" : "false"; }

void Writer::Null() { out_ += "null"; }

void Writer::Time(const common::Time& value) {
  const std::int64_t year = value.Year();
  if (year < 0 || year > 9999) {
    Fail(
        common::Error("json: error calling MarshalJSON for type time.Time: Time.MarshalJSON: year outside of "
                      "range [0,9999]"));
    Null();
    return;
  }
  String(value.RFC3339Nano());
}

void Writer::Open(char bracket) {
  out_ += bracket;
  ++depth_;
}

void Writer::Item(bool first) {
  if (!first) out_ += ',';
  if (indented_) newline();
}

void Writer::Key(std::string_view key) {
  String(key);
  out_ += indented_ ? ": " : ":";
}

void Writer::Close(char bracket, bool empty) {
  --depth_;
  if (indented_ && !empty) newline();
  out_ += bracket;
}

void Writer::Fail(common::Error err) {
  if (!err_) err_ = std::move(err);
}

common::Result<std::string> Writer::Finish() && {
  if (err_) return {std::string(), std::move(err_)};
  return {std::move(out_), common::Error()};
}

void Writer::newline() {
  out_ += '\n';
  out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
}

}  // namespace quorvane::platform::json
