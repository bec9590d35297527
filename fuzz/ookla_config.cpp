// The public speed-test service's configuration document (XML).

#include "fuzz_input.hpp"
#include "platform/ookla/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)quorvane::platform::ookla::parseConfig(std::string(quorvane::fuzz::AsText(data, size)));
  return 0;
}
