#include <fmt/format.h>

#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

std::string phaseFailure(const platform::http::Response& response, const common::Error& err) {
  const bool success = response.StatusCode >= 200 && response.StatusCode < 300;
  // A phase that ran out of time while the server kept refusing (429 after 429) says so: the
  // deadline alone would hide whose the failure was.
  if (err && response.StatusCode != 0 && !success) {
    return fmt::format("{} (última resposta HTTP {})", err.Message(), response.StatusCode);
  }
  if (err) return err.Message();
  return success ? "" : fmt::format("resposta HTTP {}", response.StatusCode);
}

}  // namespace quorvane::velocimetro
