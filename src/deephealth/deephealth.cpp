#include "deephealth/deephealth.hpp"

#include "common/fanout.hpp"
#include "deephealth/inspection.hpp"

namespace quorvane::deephealth {

RunResult Run(const DeepHealthConfig& config) {
  if (config.Endpoints.empty()) return {{}, common::Error("nenhum endpoint configurado para o teste DeepHealth")};
  const Settings settings = effectiveSettings(config);

  auto [results, err] = common::FanOut(
      config.Endpoints, static_cast<std::size_t>(settings.Workers),
      [&settings](const Config& endpoint) { return inspectEndpoint(endpoint, settings.Hits, settings.Pause); });
  return {std::move(results), std::move(err)};
}

}  // namespace quorvane::deephealth
