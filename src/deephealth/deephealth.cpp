#include "deephealth/deephealth.hpp"

#include <thread>

#include "common/channel.hpp"
#include "deephealth/inspection.hpp"

namespace quorvane::deephealth {

RunResult Run(const DeepHealthConfig& config) {
  if (config.Endpoints.empty()) return {{}, common::Error("nenhum endpoint configurado para o teste DeepHealth")};
  const Settings settings = effectiveSettings(config);

  const std::size_t count = config.Endpoints.size();
  common::Channel<const Config*> jobs(count);
  common::Channel<report::DeepHealthResult> results(count);
  common::Channel<common::Error> errors(count);
  {
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(settings.Workers));
    for (std::int64_t i = 0; i < settings.Workers; ++i) {
      workers.emplace_back([&] {
        while (std::optional<const Config*> job = jobs.Receive()) {
          auto [series, err] = inspectEndpoint(**job, settings.Hits, settings.Pause);
          if (err) {
            errors.Send(std::move(err));
          } else {
            results.Send(std::move(series));
          }
        }
      });
    }
    for (const Config& endpoint : config.Endpoints) jobs.Send(&endpoint);
    jobs.Close();
  }  // every worker joined here
  results.Close();
  errors.Close();

  if (std::optional<common::Error> first = errors.Receive()) return {{}, *first};
  RunResult run;
  while (std::optional<report::DeepHealthResult> result = results.Receive()) run.Results.push_back(*result);
  return run;
}

}  // namespace quorvane::deephealth
