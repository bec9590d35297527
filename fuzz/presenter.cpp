// The printed report of any report that decodes: the presenter cannot fail, whatever the
// values and whichever parts are missing.

#include "presenter/presenter.hpp"
#include "fuzz_input.hpp"
#include "report/decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [report, err] = quorvane::report::DecodeAnalyzedReport(quorvane::fuzz::AsText(data, size));
  if (err) return 0;
  const quorvane::presenter::PresenterSettings settings{.SanityCheckURL = "https://sanity.example/"};
  (void)quorvane::presenter::FormatFullReport(settings, report);
  return 0;
}
