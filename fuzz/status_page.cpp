// The status page's answer: its service tree, at any depth, becomes a snapshot.

#include "fuzz_input.hpp"
#include "statuspage/statuspage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvane::statuspage::Collector collector = quorvane::statuspage::NewCollector("");
  quorvane::report::Snapshot snapshot;
  collector.readPageBody(quorvane::fuzz::AsText(data, size), snapshot);
  return 0;
}
