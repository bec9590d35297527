#include "platform/json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/errorf.hpp"
#include "common/utf8.hpp"

namespace quorvane::platform::json {

namespace {

// A number the parser is shown as 0: its place among the text's numbers and its literal.
struct OversizedNumber {
  std::size_t ordinal;
  std::string literal;
};

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The code unit of a "\uXXXX" escape at the start of text.
std::optional<char16_t> escapedUnit(std::string_view text) {
  if (text.size() < 6 || text[0] != '\\' || text[1] != 'u') return std::nullopt;
  std::uint16_t unit = 0;
  const char* end = text.data() + 6;
  auto [ptr, ec] = std::from_chars(text.data() + 2, end, unit, 16);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return static_cast<char16_t>(unit);
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Copies the escape sequence at the start of text and returns its length. A
// surrogate half that does not pair up becomes "\ufffd"; the parser would refuse it.
std::size_t copyEscape(std::string_view text, std::string& out) {
  const std::optional<char16_t> unit = escapedUnit(text);
  if (!unit || !(isHighSurrogate(*unit) || isLowSurrogate(*unit))) {
    const std::size_t length = std::min<std::size_t>(2, text.size());
    out.append(text.substr(0, length));
    return length;
  }
  if (isHighSurrogate(*unit)) {
    const std::optional<char16_t> next = escapedUnit(text.substr(6));
    if (next && isLowSurrogate(*next)) {
      out.append(text.substr(0, 12));
      return 12;
    }
  }
  out += "\\ufffd";
  return 6;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the number literal at the start of text, as far as its characters go.
std::size_t numberLength(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() &&
         (isDigit(text[n]) || text[n] == '-' || text[n] == '+' || text[n] == '.' || text[n] == 'e' || text[n] == 'E')) {
    ++n;
  }
  return n;
}

// A number literal of JSON's grammar: -? (0 | [1-9][0-9]*) (.[0-9]+)? ([eE][+-]?[0-9]+)?
bool isNumberLiteral(std::string_view literal) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < literal.size() && isDigit(literal[i])) ++i;
    return i - start;
  };
  if (i < literal.size() && literal[i] == '-') ++i;
  if (i < literal.size() && literal[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return false;
  }
  if (i < literal.size() && literal[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == literal.size();
}

// A literal beyond the range of a double, by the parser's own test: it would refuse the
// whole text for one, yet such a number only matters when it reaches a field.
bool overflowsDouble(std::string_view literal) {
  return std::isinf(std::strtod(std::string(literal).c_str(), nullptr));
}

// The first byte of a value or key outside strings: each becomes a node of the tree.
bool startsValue(char c) {
  return c == '{' || c == '[' || c == '"' || c == '-' || isDigit(c) || c == 't' || c == 'f' || c == 'n';
}

// Readies a text for the parser in one pass: refuses a byte order mark (not JSON), a NUL
// byte outside strings (the parser would take it for the end of the text), nesting beyond
// kMaxDepth and more than kMaxValues values; replaces each byte of a string that is not
// valid UTF-8 with U+FFFD; and stands in a 0 for each number too large for a double, noting
// its literal in oversized.
common::Error prepare(std::string_view text, std::string& out, std::vector<OversizedNumber>& oversized) {
  if (text.starts_with(kByteOrderMark)) {
    return common::Error("json: invalid character 'ï' looking for beginning of value");
  }
  out.reserve(text.size());
  int depth = 0;
  std::size_t values = 0;
  std::size_t numbers = 0;
  bool inString = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!inString) {
      if (c == '\0') return common::Errorf("json: invalid character '\\x00' at offset %d", i);
      if (startsValue(c) && ++values > kMaxValues) {
        return common::Errorf("json: more than %d values", kMaxValues);
      }
      if (c == '-' || isDigit(c)) {
        const std::string_view literal = text.substr(i, numberLength(text.substr(i)));
        if (isNumberLiteral(literal) && overflowsDouble(literal)) {
          oversized.push_back({numbers, std::string(literal)});
          out += '0';
        } else {
          out.append(literal);
        }
        ++numbers;
        i += literal.size();
        continue;
      }
      if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        if (++depth > kMaxDepth) return common::Errorf("json: nesting deeper than %d levels", kMaxDepth);
      } else if (c == ']' || c == '}') {
        --depth;
      }
      out += c;
      ++i;
    } else if (c == '\\') {
      i += copyEscape(text.substr(i), out);
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      const common::DecodedRune rune = common::DecodeRune(text.substr(i));
      if (rune.valid) {
        out.append(text.substr(i, rune.width));
      } else {
        out += kReplacementCharacter;
      }
      i += rune.width;
    } else {
      if (c == '"') inString = false;
      out += c;
      ++i;
    }
  }
  return {};
}

// Builds the Node tree from the parser's events.
class TreeBuilder {
 public:
  using Json = nlohmann::json;

  explicit TreeBuilder(std::vector<OversizedNumber> oversized) : oversized_(std::move(oversized)) {}

  bool null() {
    place(Node::Kind::Null);
    return true;
  }
  bool boolean(bool value) {
    place(Node::Kind::Bool).boolean = value;
    return true;
  }
  bool number_integer(Json::number_integer_t value) { return wholeNumber(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return wholeNumber(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& literal) {
    Node& node = place(Node::Kind::Number);
    node.literal = literal;
    node.number = value;
    restoreOversized(node);
    return true;
  }
  bool string(Json::string_t& value) {
    place(Node::Kind::String).text = std::move(value);
    return true;
  }
  bool binary(Json::binary_t&) { return false; }  // JSON text holds none
  bool start_object(std::size_t) {
    open_.push_back(&place(Node::Kind::Object));
    return true;
  }
  bool key(Json::string_t& key) {
    open_.back()->members.push_back({std::move(key), Node{}});
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(&place(Node::Kind::Array));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, ..." without the tag.
    std::string_view message = e.what();
    const std::size_t tagEnd = message.find("] ");
    if (message.starts_with('[') && tagEnd != std::string_view::npos) message.remove_prefix(tagEnd + 2);
    error_ = common::Error("json: " + std::string(message));
    return false;
  }

  Node TakeRoot() && { return std::move(root_); }
  common::Error TakeError() && { return std::move(error_); }

 private:
  template <typename Int>
  bool wholeNumber(Int value) {
    Node& node = place(Node::Kind::Number);
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    node.literal.assign(buffer, end);
    node.number = static_cast<double>(value);
    restoreOversized(node);
    return true;
  }

  // Numbers arrive in text order, so the count of those seen tells a stand-in 0 apart.
  void restoreOversized(Node& node) {
    if (next_ < oversized_.size() && oversized_[next_].ordinal == numbers_) {
      node.literal = std::move(oversized_[next_].literal);
      node.number = node.literal.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
      ++next_;
    }
    ++numbers_;
  }

  // The node for the next value: the root, the next element of the open array, or
  // the value of the member whose key came last. The containers on the stack never
  // grow while a child of theirs is open, so the pointers stay valid.
  Node& place(Node::Kind kind) {
    Node* node = &root_;
    if (!open_.empty()) {
      Node& container = *open_.back();
      node = container.kind == Node::Kind::Array ? &container.elements.emplace_back() : &container.members.back().value;
    }
    node->kind = kind;
    return *node;
  }

  Node root_;
  std::vector<Node*> open_;
  common::Error error_;
  std::vector<OversizedNumber> oversized_;
  std::size_t next_ = 0;
  std::size_t numbers_ = 0;
};

// Go's case folding of member keys: ASCII letters to upper case, and the four
// other letters whose case partner is an ASCII letter (ſ, the Kelvin sign, İ, ı) to
// that letter. No other letter can match a key written in ASCII.
std::string foldKey(std::string_view key) {
  std::string folded;
  folded.reserve(key.size());
  std::size_t i = 0;
  while (i < key.size()) {
    const char c = key[i];
    if (static_cast<unsigned char>(c) < 0x80) {
      folded += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      ++i;
      continue;
    }
    const common::DecodedRune rune = common::DecodeRune(key.substr(i));
    switch (rune.valid ? rune.rune : 0) {
      case 0x017F:
        folded += 'S';
        break;
      case 0x212A:
        folded += 'K';
        break;
      case 0x0130:
      case 0x0131:
        folded += 'I';
        break;
      default:
        folded.append(key.substr(i, rune.width));
    }
    i += rune.width;
  }
  return folded;
}

std::string describe(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null:
      return "null";
    case Node::Kind::Bool:
      return "bool";
    case Node::Kind::Number:
      return "number " + node.literal;
    case Node::Kind::String:
      return "string";
    case Node::Kind::Array:
      return "array";
    case Node::Kind::Object:
      return "object";
  }
  return "value";
}

std::string where(const detail::Path& path) {
  if (path.empty()) return "value";
  std::string joined = "field ";
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) joined += '.';
    joined += path[i];
  }
  return joined;
}

// A number literal as an integer of type Int: no fraction, no exponent, in range.
template <typename Int>
common::Error readInteger(const Node& node, Int& target, std::string_view type, const detail::Path& path) {
  if (node.kind == Node::Kind::Null) return {};
  if (node.kind != Node::Kind::Number) return detail::kindError(node, type, path);
  Int value = 0;
  const char* end = node.literal.data() + node.literal.size();
  auto [ptr, ec] = std::from_chars(node.literal.data(), end, value);
  if (ec != std::errc() || ptr != end) return detail::kindError(node, type, path);
  target = value;
  return {};
}

}  // namespace

common::Result<Node> Parse(std::string_view text, Trailing trailing) {
  std::string prepared;
  std::vector<OversizedNumber> oversized;
  if (common::Error err = prepare(text, prepared, oversized)) return {Node{}, std::move(err)};
  TreeBuilder builder(std::move(oversized));
  try {
    const bool strict = trailing == Trailing::Reject;
    if (!nlohmann::json::sax_parse(prepared, &builder, nlohmann::json::input_format_t::json, strict))
      return {Node{}, std::move(builder).TakeError()};
  } catch (const std::exception& e) {
    return {Node{}, common::Errorf("json: %s", e.what())};
  }
  return {std::move(builder).TakeRoot(), common::Error()};
}

int MatchField(std::span<const std::string_view> keys, std::string_view key) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  const std::string folded = foldKey(key);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (foldKey(keys[i]) == folded) return static_cast<int>(i);
  }
  return -1;
}

namespace detail {

common::Error kindError(const Node& node, std::string_view type, const Path& path) {
  return common::Errorf("json: cannot unmarshal %s into %s of type %s", describe(node), where(path), type);
}

common::Error readString(const Node& node, std::string& target, const Path& path) {
  if (node.kind == Node::Kind::Null) return {};
  if (node.kind != Node::Kind::String) return kindError(node, typeName<std::string>(), path);
  target = node.text;
  return {};
}

common::Error readBool(const Node& node, bool& target, const Path& path) {
  if (node.kind == Node::Kind::Null) return {};
  if (node.kind != Node::Kind::Bool) return kindError(node, typeName<bool>(), path);
  target = node.boolean;
  return {};
}

common::Error readInt64(const Node& node, std::int64_t& target, const Path& path) {
  return readInteger(node, target, typeName<std::int64_t>(), path);
}

common::Error readInt32(const Node& node, std::int32_t& target, const Path& path) {
  return readInteger(node, target, typeName<std::int32_t>(), path);
}

common::Error readDuration(const Node& node, std::chrono::nanoseconds& target, const Path& path) {
  std::int64_t count = target.count();
  common::Error err = readInteger(node, count, typeName<std::chrono::nanoseconds>(), path);
  target = std::chrono::nanoseconds(count);
  return err;
}

common::Error readFloat64(const Node& node, double& target, const Path& path) {
  if (node.kind == Node::Kind::Null) return {};
  if (node.kind != Node::Kind::Number || !std::isfinite(node.number)) {
    return kindError(node, typeName<double>(), path);
  }
  target = node.number;
  return {};
}

common::Error readFloat32(const Node& node, float& target, const Path& path) {
  if (node.kind == Node::Kind::Null) return {};
  if (node.kind != Node::Kind::Number) return kindError(node, typeName<float>(), path);
  // Rounded once, straight from the literal, so that a written float32 reads back the same.
  float value = 0;
  const char* end = node.literal.data() + node.literal.size();
  auto [ptr, ec] = std::from_chars(node.literal.data(), end, value);
  if (ec == std::errc::result_out_of_range) {
    // Too large is an error; too small rounds towards zero.
    if (std::fabs(node.number) > 1) return kindError(node, typeName<float>(), path);
    value = static_cast<float>(node.number);
  } else if (ec != std::errc() || ptr != end) {
    return kindError(node, typeName<float>(), path);
  }
  target = value;
  return {};
}

common::Error readTime(const Node& node, common::Time& target, const Path& path) {
  if (node.kind == Node::Kind::Null) return {};
  if (node.kind != Node::Kind::String) return kindError(node, typeName<common::Time>(), path);
  std::optional<common::Time> time = common::Time::ParseRFC3339(node.text);
  if (!time) return common::Errorf("json: cannot parse \"%s\" as an RFC 3339 time in %s", node.text, where(path));
  target = std::move(*time);
  return {};
}

}  // namespace detail

}  // namespace quorvane::platform::json
