// The speed-test server's address answer: only its first JSON value is read.

#include "fuzz_input.hpp"
#include "platform/json/json.hpp"
#include "velocimetro/phases.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvane::velocimetro::whatsMyIPResponse answer;
  (void)quorvane::platform::json::Decode(quorvane::fuzz::AsText(data, size), answer,
                                         quorvane::platform::json::Trailing::Ignore);
  return 0;
}
