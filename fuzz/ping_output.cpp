// What ping prints, in either language.

#include "fuzz_input.hpp"
#include "nethealth/tools.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quorvane::nethealth::parsePingOutput(quorvane::fuzz::AsText(data, size), "10.0.0.1");
  return 0;
}
