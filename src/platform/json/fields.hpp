#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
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
