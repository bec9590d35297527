// The checks of the company's web services: the quick check and the deep inspection.

#include <gtest/gtest.h>

#include "apphealth/apphealth.hpp"
#include "deephealth/deephealth.hpp"
#include "exchanges/hostile_peers.hpp"

namespace quorvane::hostile {

namespace {

using namespace std::chrono_literals;

// One deep inspection of the URL, a warm-up and one recorded hit of a second each: the hit's
// error, or how it went.
std::string inspectionOutcome(const std::string& url, const std::string& expected) {
  const auto run = deephealth::Run(
      {.Endpoints = {{.URL = url, .ExpectedString = expected, .Timeout = 1s}}, .HitCount = 1, .NumWorkers = 1});
  if (run.Err) return run.Err.Message();
  const std::vector<report::DeepHealthHitDetail>& hits = run.Value.at(0).Hits;
  const report::DeepHealthHitDetail& hit = hits.at(0);
  if (!hit.Error.empty()) return hit.Error;
  return hit.IsUp && hit.BodyMatch ? "up" : "down without an error";
}

}  // namespace

std::vector<CallSite> webServiceCallSites() {
  return {
      // Any answer is up; a body cut short by the limit still counts as one.
      {"web service quick check",
       1s,
       [](const std::string& url) {
         const auto check = apphealth::CheckEndpoints({{.URL = url}}, 1s);
         if (check.Err) return check.Err.Message();
         const report::EndpointResult& result = check.Value.at(0);
         return result.Error.empty() ? result.Status : result.Status + ": " + result.Error;
       },
       {"DOWN: Get \"", "200 OK", "200 OK", "200 OK", "200 OK", "200 OK", "200 OK", "DOWN: Get \"", "200 OK", "200 OK",
        "200 OK", "200 OK"}},
      // The status is judged at the headers; a 2xx body is read, up to its cap, for the text.
      {"deep inspection, text expected",
       2s,
       [](const std::string& url) { return inspectionOutcome(url, "operational"); },
       {"Get \"", "falha ao ler o corpo da resposta: ", "falha ao ler o corpo da resposta: ",
        "falha ao ler o corpo da resposta: ", "falha ao ler o corpo da resposta: ", "status code inesperado: 503",
        "falha ao ler o corpo da resposta: ", "Get \"", "up", "corpo da resposta não contém a string esperada", "up",
        "status code inesperado: 503"}},
      // With no text expected the body is never read.
      {"deep inspection, no text expected",
       2s,
       [](const std::string& url) { return inspectionOutcome(url, ""); },
       {"Get \"", "up", "up", "up", "up", "status code inesperado: 503", "up", "Get \"", "up", "up", "up",
        "status code inesperado: 503"}},
  };
}

}  // namespace quorvane::hostile
