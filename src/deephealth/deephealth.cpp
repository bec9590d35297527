#include "deephealth/deephealth.hpp"

#include "common/fanout.hpp"
#include "deephealth/inspection.hpp"

namespace quorvane::deephealth {

common::Result<std::vector<report::DeepHealthResult>> Run(const config::DeepCatalogue& catalogue) {
  if (catalogue.Endpoints.empty()) return {{}, common::Error("nenhum endpoint configurado para o teste DeepHealth")};
  const Settings settings = effectiveSettings(catalogue);

  // An endpoint's own failure travels with its series, so that one bad URL costs no other
  // endpoint its results; the pool itself then never fails.
  auto [series, poolErr] = common::FanOut(catalogue.Endpoints, static_cast<std::size_t>(settings.Workers),
                                          [&settings](const config::DeepCheckEntry& endpoint) {
                                            return common::Result<common::Result<report::DeepHealthResult>>{
                                                inspectEndpoint(endpoint, settings.Hits, settings.Pause), {}};
                                          });
  common::Result<std::vector<report::DeepHealthResult>> out{{}, std::move(poolErr)};
  out.Value.reserve(series.size());
  for (auto& [result, err] : series) {
    out.Value.push_back(std::move(result));
    // The first failure to arrive is the step's error, so that it still shows in the log.
    if (!out.Err) out.Err = std::move(err);
  }
  return out;
}

}  // namespace quorvane::deephealth
