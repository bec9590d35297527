#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/error.hpp"
#include "common/time.hpp"
#include "platform/json/fields.hpp"

namespace quorvane::platform::json {

// Indented: two blanks per level, one member or element per line, ": " after keys.
// Compact: no blanks or line breaks at all.
enum class Form { Indented, Compact };

// Appends JSON tokens to one text. Containers are opened and closed by the caller,
// which knows whether it wrote any item, so that empty ones stay "[]" and "{}".
class Writer {
 public:
  explicit Writer(Form form) : indented_(form == Form::Indented) {}

  void String(std::string_view text);
  void Int(std::int64_t value);
  void Float64(double value);
  void Float32(float value);
  void Bool(bool value);
  void Null();
  void Time(const common::Time& value);

  void Open(char bracket);
  // Starts the next member or element; `first` is true for the first in its container.
  void Item(bool first);
  void Key(std::string_view key);
  void Close(char bracket, bool empty);

  // Keeps the first failure; the text is dropped when the encoding ends.
  void Fail(common::Error err);
  common::Result<std::string> Finish() &&;

 private:
  void newline();

  std::string out_;
  common::Error err_;
  bool indented_;
  int depth_ = 0;
};

namespace detail {

template <typename>
inline constexpr bool kUnsupported = false;

template <typename T>
bool isEmpty(const T& value) {
  if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value || IsStringMap<T>::value) {
    return value.empty();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return value == 0;
  } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
    return value.count() == 0;
  } else if constexpr (IsOptional<T>::value) {
    return !value || isEmpty(*value);
  } else if constexpr (IsNullable<T>::value) {
    return value.empty();
  } else {
    return false;  // times and records are never empty
  }
}

template <Record T>
void encodeRecord(Writer& w, const T& record);
template <Tree T>
void encodeTree(Writer& w, const T& root);

template <typename T>
void encodeValue(Writer& w, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    w.String(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(value);
  } else if constexpr (std::is_same_v<T, double>) {
    w.Float64(value);
  } else if constexpr (std::is_same_v<T, float>) {
    w.Float32(value);
  } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int32_t>) {
    w.Int(value);
  } else if constexpr (std::is_same_v<T, std::chrono::nanoseconds>) {
    w.Int(value.count());
  } else if constexpr (std::is_same_v<T, common::Time>) {
    w.Time(value);
  } else if constexpr (IsOptional<T>::value) {
    if (value) {
      encodeValue(w, *value);
    } else {
      w.Null();
    }
  } else if constexpr (IsNullable<T>::value) {
    if (value.ReadAsNull && value.empty()) {
      w.Null();
    } else {
      encodeValue(w, static_cast<const typename T::Contents&>(value));
    }
  } else if constexpr (IsVector<T>::value) {
    w.Open('[');
    bool first = true;
    for (const auto& element : value) {
      w.Item(first);
      first = false;
      encodeValue(w, element);
    }
    w.Close(']', first);
  } else if constexpr (IsStringMap<T>::value) {
    w.Open('{');
    bool first = true;
    for (const auto& [key, element] : value) {
      w.Item(first);
      first = false;
      w.Key(key);
      encodeValue(w, element);
    }
    w.Close('}', first);
  } else if constexpr (Tree<T>) {
    encodeTree(w, value);
  } else if constexpr (Record<T>) {
    encodeRecord(w, value);
  } else {
    static_assert(kUnsupported<T>, "member type has no JSON form");
  }
}

template <Record T>
void encodeRecord(Writer& w, const T& record) {
  w.Open('{');
  bool first = true;
  std::apply(
      [&](const auto&... field) {
        auto member = [&](const auto& f) {
          const auto& value = record.*(f.Pointer);
          if (f.OmitEmpty && isEmpty(value)) return;
          w.Item(first);
          first = false;
          w.Key(f.Key);
          encodeValue(w, value);
        };
        (member(field), ...);
      },
      T::JSONFields());
  w.Close('}', first);
}

// Writes a tree as encodeRecord would write it level by level, with a stack of its own.
template <Tree T>
void encodeTree(Writer& w, const T& root) {
  static constexpr auto kFields = T::JSONFields();
  static constexpr int kFieldCount = static_cast<int>(std::tuple_size_v<decltype(kFields)>);
  static constexpr auto kChildrenPointer = std::get<ownListIndex(kFields)>(kFields).Pointer;
  struct Frame {
    const T* record;
    int field = 0;
    bool first = true;
    bool inChildren = false;  // writing the children list
    std::size_t child = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({&root});
  w.Open('{');
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.inChildren) {
      const std::vector<T>& children = top.record->*kChildrenPointer;
      if (top.child == children.size()) {
        w.Close(']', children.empty());
        top.inChildren = false;
        continue;
      }
      w.Item(top.child == 0);
      const T& child = children[top.child++];
      w.Open('{');
      stack.push_back({&child});
      continue;
    }
    if (top.field == kFieldCount) {
      w.Close('}', top.first);
      stack.pop_back();
      continue;
    }
    WithField(kFields, top.field++, [&](const auto& f) {
      const auto& value = top.record->*(f.Pointer);
      if (f.OmitEmpty && isEmpty(value)) return;
      w.Item(top.first);
      top.first = false;
      w.Key(f.Key);
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::vector<T>>) {
        w.Open('[');
        top.inChildren = true;
        top.child = 0;
      } else {
        encodeValue(w, value);
      }
    });
  }
}

}  // namespace detail

// Encodes a value (normally a record) as JSON text. The error (and an empty text) comes of a
// non-finite float or a time outside years 0..9999.
template <typename T>
common::Result<std::string> Encode(const T& value, Form form) {
  Writer w(form);
  detail::encodeValue(w, value);
  return std::move(w).Finish();
}

}  // namespace quorvane::platform::json
