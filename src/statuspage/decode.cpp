#include "statuspage/decode.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"

namespace quorvane::statuspage {

namespace {

using json = nlohmann::json;

// Texts with invalid UTF-8 are accepted with each bad byte read as U+FFFD, as lenient
// decoders do; the strict parser would refuse the whole page instead.
std::string replaceInvalidUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = common::DecodeRune(text);
    if (decoded.valid) {
      out.append(text.substr(0, decoded.width));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    text.remove_prefix(decoded.width);
  }
  return out;
}

// Upper-cases a key for the case-insensitive fallback: ASCII letters, plus the few other
// letters whose case pairs fold onto ASCII ones (long s, Kelvin sign, dotless and dotted i).
std::string foldKey(std::string_view key) {
  std::string out;
  while (!key.empty()) {
    const auto decoded = common::DecodeRune(key);
    char32_t r = decoded.rune;
    if (!decoded.valid) r = 0xFFFD;
    if (r >= 'a' && r <= 'z') {
      out.push_back(static_cast<char>(r - 'a' + 'A'));
    } else if (r == 0x017F) {
      out.push_back('S');
    } else if (r == 0x212A) {
      out.push_back('K');
    } else if (r == 0x0130 || r == 0x0131) {
      out.push_back('I');
    } else {
      out.append(key.substr(0, decoded.width));
    }
    key.remove_prefix(decoded.width);
  }
  return out;
}

bool keyMatches(const std::string& key, std::string_view fieldKey) {
  return key == fieldKey || foldKey(key) == foldKey(fieldKey);
}

// Builds the answer from the parser's events with an explicit stack, so that nothing here
// recurses, and refuses nesting deeper than kMaxDepth.
class ResponseBuilder {
 public:
  explicit ResponseBuilder(ZabbixResponse& out) : out_(out) {}

  common::Error Result() const {
    if (syntaxError_) return syntaxError_;
    return typeError_;
  }

  bool null() { return scalar(Kind::Null); }
  bool boolean(bool) { return scalar(Kind::Bool); }
  bool number_integer(json::number_integer_t) { return scalar(Kind::Number); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(Kind::Number); }
  bool number_float(json::number_float_t, const json::string_t&) { return scalar(Kind::Number); }
  bool binary(json::binary_t&) { return scalar(Kind::Number); }  // never produced by JSON text
  bool string(json::string_t& value) {
    if (std::string* target = textTarget(Kind::String)) *target = std::move(value);
    return true;
  }

  bool start_object(std::size_t) { return open(Kind::Object); }
  bool start_array(std::size_t) { return open(Kind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    Frame& top = frames_.back();
    top.pending = Field::Unknown;
    if (top.kind == FrameKind::Response) {
      if (keyMatches(name, "last_updated")) top.pending = Field::LastUpdated;
      else if (keyMatches(name, "global_state")) top.pending = Field::GlobalState;
      else if (keyMatches(name, "groups")) top.pending = Field::Groups;
    } else if (top.kind == FrameKind::Node) {
      if (keyMatches(name, "name")) top.pending = Field::Name;
      else if (keyMatches(name, "status")) top.pending = Field::Status;
      else if (keyMatches(name, "children")) top.pending = Field::Children;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const json::exception& ex) {
    syntaxError_ = common::Error(ex.what());
    return false;
  }

 private:
  enum class Kind { Null, Bool, Number, String, Object, Array };
  enum class Field { Unknown, LastUpdated, GlobalState, Groups, Name, Status, Children };
  // Skip: a value nobody reads (unknown key or wrong kind), walked over to its end.
  enum class FrameKind { Response, Node, NodeList, Skip };

  struct Frame {
    FrameKind kind;
    ServiceNode* node = nullptr;               // Node
    std::vector<ServiceNode>* list = nullptr;  // NodeList
    Field pending = Field::Unknown;            // Response, Node: the field of the current key
  };

  static const char* kindName(Kind kind) {
    switch (kind) {
      case Kind::Null: return "null";
      case Kind::Bool: return "bool";
      case Kind::Number: return "number";
      case Kind::String: return "string";
      case Kind::Object: return "object";
      case Kind::Array: return "array";
    }
    return "value";
  }

  // Records the first value of the wrong kind; decoding goes on so that a later syntax
  // error still takes precedence, as the text is read whole before it is interpreted.
  void wrongKind(Kind got, const char* want) {
    if (!typeError_) typeError_ = common::Errorf("cannot unmarshal %s into a value of type %s", kindName(got), want);
  }

  std::string* textField(Frame& top) {
    switch (top.pending) {
      case Field::LastUpdated: return &out_.LastUpdated;
      case Field::GlobalState: return &out_.GlobalState;
      case Field::Name: return &top.node->Name;
      case Field::Status: return &top.node->Status;
      default: return nullptr;
    }
  }

  std::vector<ServiceNode>* listField(Frame& top) {
    if (top.pending == Field::Groups) return &out_.Groups;
    if (top.pending == Field::Children) return &top.node->Children;
    return nullptr;
  }

  // Where a scalar goes: a text field for a text, else nullptr (skipped, or recorded as the wrong kind).
  std::string* textTarget(Kind kind) {
    if (frames_.empty()) {
      wrongKind(kind, "object");
      return nullptr;
    }
    Frame& top = frames_.back();
    if (top.kind == FrameKind::Skip) return nullptr;
    if (top.kind == FrameKind::NodeList) {
      wrongKind(kind, "object");
      return nullptr;
    }
    if (std::string* text = textField(top)) {
      if (kind == Kind::String) return text;
      wrongKind(kind, "string");
    } else if (listField(top) != nullptr) {
      wrongKind(kind, "array");
    }
    return nullptr;
  }

  bool scalar(Kind kind) {
    if (kind != Kind::Null) {
      textTarget(kind);  // a non-text scalar is never stored: this only checks its kind
      return true;
    }
    // null leaves a text as it was, empties a list, and adds an empty node to a list.
    if (frames_.empty()) return true;
    Frame& top = frames_.back();
    if (top.kind == FrameKind::NodeList) {
      top.list->emplace_back();
    } else if (top.kind != FrameKind::Skip) {
      if (auto* list = listField(top)) list->clear();
    }
    return true;
  }

  bool open(Kind kind) {
    if (++depth_ > kMaxDepth) {
      syntaxError_ = common::Errorf("exceeded max depth of %d", kMaxDepth);
      return false;
    }
    frames_.push_back(nextFrame(kind));
    return true;
  }

  Frame nextFrame(Kind kind) {
    if (frames_.empty()) {
      if (kind == Kind::Object) return {FrameKind::Response};
      wrongKind(kind, "object");
      return {FrameKind::Skip};
    }
    Frame& top = frames_.back();
    switch (top.kind) {
      case FrameKind::Skip:
        return {FrameKind::Skip};
      case FrameKind::NodeList:
        if (kind == Kind::Object) return {FrameKind::Node, &top.list->emplace_back()};
        wrongKind(kind, "object");
        return {FrameKind::Skip};
      case FrameKind::Response:
      case FrameKind::Node:
        if (auto* list = listField(top)) {
          if (kind == Kind::Array) {
            list->clear();
            return {FrameKind::NodeList, nullptr, list};
          }
          wrongKind(kind, "array");
        } else if (textField(top) != nullptr) {
          wrongKind(kind, "string");
        }
        return {FrameKind::Skip};
    }
    return {FrameKind::Skip};
  }

  bool close() {
    --depth_;
    frames_.pop_back();
    return true;
  }

  ZabbixResponse& out_;
  std::vector<Frame> frames_;
  int depth_ = 0;
  common::Error syntaxError_;
  common::Error typeError_;
};

}  // namespace

std::pair<ZabbixResponse, common::Error> decodeResponse(std::string_view body) {
  ZabbixResponse response;
  ResponseBuilder builder(response);
  const std::string text = replaceInvalidUTF8(body);
  try {
    // Not strict: the first complete value is the answer and what follows it is not read.
    json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, false);
  } catch (const json::exception& e) {
    return {ZabbixResponse{}, common::Error(e.what())};
  }
  if (common::Error err = builder.Result()) return {ZabbixResponse{}, err};
  return {std::move(response), common::Error()};
}

}  // namespace quorvane::statuspage
