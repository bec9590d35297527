#include <fmt/format.h>

#include "velocimetro/phases.hpp"

namespace quorvane::velocimetro {

std::string phaseFailure(const platform::http::Response& response, const common::Error& err) {
  if (err) return err.Message();
  const bool success = response.StatusCode >= 200 && response.StatusCode < 300;
  return success ? "" : fmt::format("resposta HTTP {}", response.StatusCode);
}

}  // namespace quorvane::velocimetro
