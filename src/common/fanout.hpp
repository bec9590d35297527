#pragma once

#include <cstddef>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/channel.hpp"
#include "common/error.hpp"

namespace quorvane::common {

// Runs work on every item with `workers` threads that take the items in their order, and
// gathers the values in the order the work finished. work returns a common::Result; a failure
// there is the caller's own fault, not the item's, so the first failure reported is the
// outcome and the values gathered are dropped. Every thread is joined before returning.
template <typename Item, typename Work>
auto FanOut(const std::vector<Item>& items, std::size_t workers, const Work& work)
    -> Result<std::vector<decltype(work(items.front()).Value)>> {
  using Value = decltype(work(items.front()).Value);
  Channel<const Item*> jobs(items.size());
  Channel<Value> values(items.size());
  Channel<Error> errors(items.size());
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
      threads.emplace_back([&] {
        while (std::optional<const Item*> job = jobs.Receive()) {
          auto [value, err] = work(**job);
          if (err) {
            errors.Send(std::move(err));
          } else {
            values.Send(std::move(value));
          }
        }
      });
    }
    for (const Item& item : items) jobs.Send(&item);
    jobs.Close();
  }  // every thread joined here
  values.Close();
  errors.Close();

  if (std::optional<Error> first = errors.Receive()) return {{}, std::move(*first)};
  Result<std::vector<Value>> gathered;
  while (std::optional<Value> value = values.Receive()) gathered.Value.push_back(std::move(*value));
  return gathered;
}

}  // namespace quorvane::common
