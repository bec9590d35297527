#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/time.hpp"
#include "platform/json/fields.hpp"

namespace quorvane::platform::json {

// Documents nested deeper than this are refused before they are parsed. Deep enough for a
// status page of 5,000 levels (two brackets each), shallow enough that the trees built from
// a document stay well within a thread's stack.
inline constexpr int kMaxDepth = 10'240;

// Documents holding more values than this, keys counted as values, are refused before they are
// parsed: each value becomes a node of a hundred bytes and more, so that a few megabytes of
// "{}" would take hundreds of megabytes. A report holds a few thousand values, some 50,000
// when all five status-page captures are as full as a capture keeps them; the parsed tree
// stays within about 30 MB.
inline constexpr int kMaxValues = 100'000;

// One parsed JSON value. Objects keep every member in text order, repeated keys
// included, because the decoder applies them one after another and the last one
// that reaches a field wins.
struct Node {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  struct Member;

  Kind kind = Kind::Null;
  bool boolean = false;
  // A number: its literal (integers in plain decimal) and its nearest double.
  std::string literal;
  double number = 0;
  std::string text;  // a string's contents, always valid UTF-8
  std::vector<Node> elements;
  std::vector<Member> members;
};

struct Node::Member {
  std::string key;
  Node value;
};

// What to do with text after the first value: documents must hold exactly one value;
// a stream reader takes the first value and leaves the rest unread.
enum class Trailing { Reject, Ignore };

// Parses a text that holds exactly one JSON value, with blanks around it allowed.
// Bytes that are not valid UTF-8 inside strings, and escaped surrogate halves
// that do not pair up, become U+FFFD.
common::Result<Node> Parse(std::string_view text, Trailing trailing = Trailing::Reject);

// Index of the field a member key selects: the key as declared, else the first
// key equal to it ignoring letter case; -1 when none does.
int MatchField(std::span<const std::string_view> keys, std::string_view key);

namespace detail {

// The keys of the enclosing records' fields, outermost first, for error texts.
using Path = std::vector<std::string_view>;

// Readers of single values. A null leaves the target as it was (the record reader
// has already emptied it); a value of another kind is an error.
common::Error readString(const Node& node, std::string& target, const Path& path);
common::Error readBool(const Node& node, bool& target, const Path& path);
common::Error readInt64(const Node& node, std::int64_t& target, const Path& path);
common::Error readInt32(const Node& node, std::int32_t& target, const Path& path);
common::Error readDuration(const Node& node, std::chrono::nanoseconds& target, const Path& path);
common::Error readFloat64(const Node& node, double& target, const Path& path);
common::Error readFloat32(const Node& node, float& target, const Path& path);
common::Error readTime(const Node& node, common::Time& target, const Path& path);
// "json: cannot unmarshal <kind of node> into <path> of type <type>".
common::Error kindError(const Node& node, std::string_view type, const Path& path);

template <typename>
inline constexpr bool kUnreadable = false;

// The value's type as the error texts name it.
template <typename T>
std::string typeName() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return "int64";
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return "int32";
  } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
    return "time.Duration";
  } else if constexpr (std::is_same_v<T, double>) {
    return "float64";
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else if constexpr (std::is_same_v<T, common::Time>) {
    return "time.Time";
  } else if constexpr (IsOptional<T>::value) {
    return typeName<typename T::value_type>();
  } else if constexpr (IsNullable<T>::value) {
    return typeName<typename T::Contents>();
  } else if constexpr (IsVector<T>::value) {
    return "[]" + typeName<typename T::value_type>();
  } else if constexpr (IsStringMap<T>::value) {
    return "map[string]" + typeName<typename T::mapped_type>();
  } else {
    return "object";  // the only other container is a record
  }
}

template <Record T>
constexpr auto fieldKeys() {
  return std::apply([](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.Key...}; },
                    T::JSONFields());
}

template <Record T>
common::Error decodeRecord(const Node& node, T& record, Path& path);
template <Tree T>
common::Error decodeTree(const Node& node, T& root, Path& path);

template <typename T>
common::Error decodeValue(const Node& node, T& target, Path& path) {
  if constexpr (std::is_same_v<T, std::string>) {
    return readString(node, target, path);
  } else if constexpr (std::is_same_v<T, bool>) {
    return readBool(node, target, path);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return readInt64(node, target, path);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return readInt32(node, target, path);
  } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
    return readDuration(node, target, path);
  } else if constexpr (std::is_same_v<T, double>) {
    return readFloat64(node, target, path);
  } else if constexpr (std::is_same_v<T, float>) {
    return readFloat32(node, target, path);
  } else if constexpr (std::is_same_v<T, common::Time>) {
    return readTime(node, target, path);
  } else if constexpr (IsOptional<T>::value) {
    // Only lists and maps are optional: null makes them absent again.
    if (node.kind == Node::Kind::Null) {
      target.reset();
      return {};
    }
    target.emplace();
    return decodeValue(node, *target, path);
  } else if constexpr (IsNullable<T>::value) {
    target.ReadAsNull = node.kind == Node::Kind::Null;
    return decodeValue(node, static_cast<typename T::Contents&>(target), path);
  } else if constexpr (IsVector<T>::value) {
    target.clear();
    if (node.kind == Node::Kind::Null) return {};
    if (node.kind != Node::Kind::Array) return kindError(node, typeName<T>(), path);
    target.resize(node.elements.size());
    for (std::size_t i = 0; i < node.elements.size(); ++i) {
      if (common::Error err = decodeValue(node.elements[i], target[i], path)) return err;
    }
    return {};
  } else if constexpr (IsStringMap<T>::value) {
    target.clear();
    if (node.kind == Node::Kind::Null) return {};
    if (node.kind != Node::Kind::Object) return kindError(node, typeName<T>(), path);
    for (const Node::Member& member : node.members) {
      typename T::mapped_type element{};
      if (common::Error err = decodeValue(member.value, element, path)) return err;
      target.insert_or_assign(member.key, std::move(element));
    }
    return {};
  } else if constexpr (Tree<T>) {
    return decodeTree(node, target, path);
  } else if constexpr (Record<T>) {
    return decodeRecord(node, target, path);
  } else {
    static_assert(kUnreadable<T>, "member type has no JSON form");
  }
}

// Reads one member into the field at a position of the record's fields. The last member for a
// field wins whole: nothing of an earlier one survives, and null empties it.
template <Record T>
common::Error decodeField(const Node& value, int index, T& record, Path& path) {
  common::Error err;
  WithField(T::JSONFields(), index, [&](const auto& f) {
    auto& target = record.*(f.Pointer);
    if constexpr (!std::is_same_v<std::remove_cvref_t<decltype(target)>, std::vector<T>>) {
      path.push_back(f.Key);
      target = {};
      err = decodeValue(value, target, path);
      path.pop_back();
    }
  });
  return err;
}

template <Record T>
common::Error decodeRecord(const Node& node, T& record, Path& path) {
  if (node.kind == Node::Kind::Null) return {};
  if (node.kind != Node::Kind::Object) return kindError(node, typeName<T>(), path);
  static constexpr auto kKeys = fieldKeys<T>();
  for (const Node::Member& member : node.members) {
    const int index = MatchField(kKeys, member.key);
    if (index < 0) continue;
    if (common::Error err = decodeField(member.value, index, record, path)) return err;
  }
  return {};
}

// Reads a tree as decodeRecord would read it level by level, in the same order and with the
// same errors, but with a stack of its own instead of the thread's.
template <Tree T>
common::Error decodeTree(const Node& node, T& root, Path& path) {
  if (node.kind == Node::Kind::Null) return {};
  if (node.kind != Node::Kind::Object) return kindError(node, typeName<T>(), path);
  static constexpr auto kFields = T::JSONFields();
  static constexpr auto kKeys = fieldKeys<T>();
  static constexpr int kChildren = ownListIndex(kFields);
  static constexpr auto kChildrenPointer = std::get<kChildren>(kFields).Pointer;
  struct Frame {
    const Node* object;
    T* record;
    std::size_t member = 0;
    const Node* children = nullptr;  // the list of children being read, if any
    std::size_t child = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({&node, &root});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.children != nullptr) {
      if (top.child == top.children->elements.size()) {
        top.children = nullptr;
        path.pop_back();
        continue;
      }
      const std::size_t i = top.child++;
      const Node& element = top.children->elements[i];
      if (element.kind == Node::Kind::Null) continue;
      if (element.kind != Node::Kind::Object) return kindError(element, typeName<T>(), path);
      stack.push_back({&element, &(top.record->*kChildrenPointer)[i]});
      continue;
    }
    if (top.member == top.object->members.size()) {
      stack.pop_back();
      continue;
    }
    const Node::Member& member = top.object->members[top.member++];
    const int index = MatchField(kKeys, member.key);
    if (index < 0) continue;
    if (index != kChildren) {
      if (common::Error err = decodeField(member.value, index, *top.record, path)) return err;
      continue;
    }
    auto& children = top.record->*kChildrenPointer;
    children = {};
    if (member.value.kind == Node::Kind::Null) continue;
    path.push_back(kKeys[static_cast<std::size_t>(index)]);
    if (member.value.kind != Node::Kind::Array) return kindError(member.value, typeName<std::vector<T>>(), path);
    children.resize(member.value.elements.size());
    top.children = &member.value;
    top.child = 0;
  }
  return {};
}

}  // namespace detail

// Reads a JSON text into value, the way the system's records are read back:
// each member replaces the field it selects (null empties it, lists and maps become
// absent), keys match exactly or else ignoring case, unknown keys are skipped whatever
// they hold, and a value of the wrong kind fails the whole text.
template <typename T>
common::Error Decode(std::string_view text, T& value, Trailing trailing = Trailing::Reject) {
  common::Result<Node> parsed = Parse(text, trailing);
  if (parsed.Err) return parsed.Err;
  detail::Path path;
  return detail::decodeValue(parsed.Value, value, path);
}

}  // namespace quorvane::platform::json
