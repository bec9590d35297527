#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvane::platform::json {

// One member of a record as it appears in JSON. A record lists its fields once,
// in declaration order, from a static member function:
//
//   static constexpr auto JSONFields() {
//     return std::tuple{json::Field{"id", &FullReport::ID},
//                       json::Field{"public_id", &FullReport::PublicID, true}};
//   }
//
// The writer and the reader both walk that tuple, so key order, omission and the
// set of written members are decided in one place. A member left out of the tuple
// is never written nor read.
template <typename Record, typename Member>
struct Field {
  std::string_view Key;
  Member Record::*Pointer;
  // Leave the member out when it holds "", 0, false or an empty list or map.
  bool OmitEmpty = false;
};

template <typename Record, typename Member>
Field(std::string_view, Member Record::*) -> Field<Record, Member>;
template <typename Record, typename Member>
Field(std::string_view, Member Record::*, bool) -> Field<Record, Member>;

// A type that declares its JSON fields.
template <typename T>
concept Record = requires {
  T::JSONFields();
};

// Calls fn with the field at a position of a record's field tuple.
template <typename Fields, typename Fn>
void WithField(const Fields& fields, int index, Fn&& fn) {
  std::apply(
      [&](const auto&... field) {
        int i = 0;
        ((i++ == index ? fn(field) : void()), ...);
      },
      fields);
}

// Position of the first field that holds a list of the record's own kind, or -1.
template <typename T, typename... Members>
constexpr int ownListIndex(const std::tuple<Field<T, Members>...>&) {
  constexpr bool kIsOwnList[] = {std::is_same_v<Members, std::vector<T>>..., false};
  for (int i = 0; i < static_cast<int>(sizeof...(Members)); ++i) {
    if (kIsOwnList[i]) return i;
  }
  return -1;
}

// A record holding a list of its own kind: a tree. Readers and writers walk trees with a
// stack of their own, because a tree read from outside may nest as deep as the reader allows.
template <typename T>
concept Tree = Record<T> && ownListIndex(T::JSONFields())
>= 0;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// Maps keyed by text: std::map keeps its keys in byte order, which is the order
// JSON objects made from maps are written in.
template <typename T>
struct IsStringMap : std::false_type {};
template <typename T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};

// A list or map that is always there in memory yet remembers having been read as null, so
// that a document read and written again keeps its null. Once anything fills it, it is
// written as a list or map again.
template <typename Container>
struct Nullable : Container {
  using Contents = Container;
  using Container::Container;
  Nullable() = default;
  // Implicit, so that code filling it with a plain list or map reads as before.
  Nullable(Container contents) : Container(std::move(contents)) {}

  bool ReadAsNull = false;
};

template <typename T>
struct IsNullable : std::false_type {};
template <typename Container>
struct IsNullable<Nullable<Container>> : std::true_type {};

}  // namespace quorvane::platform::json
