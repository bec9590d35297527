// The central server's answer to an upload.

#include "fuzz_input.hpp"
#include "platform/json/json.hpp"
#include "report/upload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvane::report::APIResponse answer;
  (void)quorvane::platform::json::Decode(quorvane::fuzz::AsText(data, size), answer);
  return 0;
}
