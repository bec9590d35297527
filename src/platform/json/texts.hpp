#pragma once

#include <chrono>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/time.hpp"
#include "platform/json/fields.hpp"

namespace quorvane::platform::json {

namespace detail {

template <typename>
inline constexpr bool kHoldsUnknownText = false;

template <Tree T, typename Rewrite>
void rewriteTree(T& root, const Rewrite& rewrite);

template <typename T, typename Rewrite>
void rewriteTexts(T& value, const Rewrite& rewrite) {
  if constexpr (std::is_same_v<T, std::string>) {
    value = rewrite(value);
  } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::chrono::nanoseconds> ||
                       std::is_same_v<T, common::Time>) {
    // no text in it
  } else if constexpr (IsOptional<T>::value) {
    if (value) rewriteTexts(*value, rewrite);
  } else if constexpr (IsNullable<T>::value) {
    rewriteTexts(static_cast<typename T::Contents&>(value), rewrite);
  } else if constexpr (IsVector<T>::value) {
    for (auto& element : value) rewriteTexts(element, rewrite);
  } else if constexpr (IsStringMap<T>::value) {
    T rewritten;
    for (auto& [key, element] : value) {
      rewriteTexts(element, rewrite);
      rewritten.emplace(rewrite(key), std::move(element));
    }
    value = std::move(rewritten);
  } else if constexpr (Tree<T>) {
    rewriteTree(value, rewrite);
  } else if constexpr (Record<T>) {
    std::apply([&](const auto&... field) { (rewriteTexts(value.*(field.Pointer), rewrite), ...); }, T::JSONFields());
  } else {
    static_assert(kHoldsUnknownText<T>, "member type has no JSON form");
  }
}

// A tree from outside may be as deep as the reader allows: walked with a stack of its own.
template <Tree T, typename Rewrite>
void rewriteTree(T& root, const Rewrite& rewrite) {
  std::vector<T*> pending = {&root};
  while (!pending.empty()) {
    T& node = *pending.back();
    pending.pop_back();
    std::apply(
        [&](const auto&... field) {
          auto member = [&](const auto& f) {
            auto& value = node.*(f.Pointer);
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::vector<T>>) {
              for (T& child : value) pending.push_back(&child);
            } else {
              rewriteTexts(value, rewrite);
            }
          };
          (member(field), ...);
        },
        T::JSONFields());
  }
}

}  // namespace detail

// Replaces every text that the JSON form of the value holds, at any depth, map keys included,
// with rewrite(text). Two map keys that rewrite to one text keep the first one's entry.
template <typename T, typename Rewrite>
void RewriteTexts(T& value, const Rewrite& rewrite) {
  detail::rewriteTexts(value, rewrite);
}

}  // namespace quorvane::platform::json
