// What traceroute prints.

#include "fuzz_input.hpp"
#include "nethealth/tools.hpp"

// Hands the raw input to the traceroute output parser and ignores the result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quorvane::nethealth::parseTracerouteOutput(quorvane::fuzz::AsText(data, size));
  return 0;
}
