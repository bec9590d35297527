// URLs from the settings and from servers' answers: the splitter, the check that a request
// can be built, and the speed test's base address.

#include <string>

#include "fuzz_input.hpp"
#include "platform/http/http.hpp"
#include "velocimetro/velocimetro.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(quorvane::fuzz::AsText(data, size));
  (void)quorvane::platform::http::SplitURL(url);
  (void)quorvane::platform::http::ValidateURL(url);
  (void)quorvane::velocimetro::GetBaseURL(url);
  return 0;
}
