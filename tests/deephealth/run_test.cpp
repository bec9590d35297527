#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "deephealth/deephealth.hpp"
#include "deephealth/inspection.hpp"
#include "support/http_server.hpp"

namespace quorvane::deephealth {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DeepHealthSettings, FallBackWhenNotPositive) {
  const struct {
    std::int64_t hits, workers, delayMs;
    Settings want;
  } cases[] = {
      {30, 6, 1500, {6, 30, 1500ms}},
      {0, 0, 0, {5, 30, 1us}},
      {-1, -2, -3, {5, 30, 1us}},
      {3, 1, 100, {1, 3, 100ms}},
  };
  for (const auto& c : cases) {
    const Settings got =
        effectiveSettings({.Endpoints = {}, .HitCount = c.hits, .NumWorkers = c.workers, .InterHitDelayMs = c.delayMs});
    EXPECT_EQ(got.Workers, c.want.Workers) << c.workers;
    EXPECT_EQ(got.Hits, c.want.Hits) << c.hits;
    EXPECT_EQ(got.Pause, c.want.Pause) << c.delayMs;
  }
}

TEST(DeepHealthRun, FailsOnlyForItsOwnFaults) {
  testing::HTTPServer server([](httplib::Server& s) {
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  });
  const std::string malformed = server.URL() + "/com\x01controle";
  const struct {
    std::string name;
    std::vector<config::DeepCheckEntry> endpoints;
    std::string wantPrefix;
    common::ErrorKind wantKind;
    std::size_t wantResults;
  } cases[] = {
      {"no endpoints", {}, "nenhum endpoint configurado para o teste DeepHealth", common::ErrorKind::Failure, 0},
      // The bad URL fails only its own entry; the good endpoint keeps its series.
      {"malformed URL among good ones",
       {{server.URL() + "/ok", "", {}}, {malformed, "", {}}},
       "TECHNICAL_ERROR: URL inválida no DeepHealth " + malformed + ": parse \"",
       common::ErrorKind::Technical,
       2},
  };
  for (const auto& c : cases) {
    const auto [results, err] =
        deephealth::Run({.Endpoints = c.endpoints, .HitCount = 1, .NumWorkers = 2, .InterHitDelayMs = 1});
    ASSERT_TRUE(err) << c.name;
    EXPECT_TRUE(err.Message().starts_with(c.wantPrefix)) << c.name << ": " << err.Message();
    EXPECT_EQ(err.Kind(), c.wantKind) << c.name;
    EXPECT_EQ(results.size(), c.wantResults) << c.name;
  }
}

// An endpoint whose URL cannot form a request (the central server's URL left empty) gets an
// entry of failed hits, sent nowhere; the endpoints around it are inspected as usual.
TEST(DeepHealthRun, AMalformedURLFailsOnlyItsOwnEndpoint) {
  std::atomic<int> requests = 0;
  testing::HTTPServer server([&](httplib::Server& s) {
    s.Get("/ok", [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("alive", "text/plain");
    });
  });
  const std::string good = server.URL() + "/ok";
  const std::string malformed = "/healthz";
  const auto [results, err] = deephealth::Run({.Endpoints = {{good, "alive", {}}, {malformed, "", {}}, {good, "", {}}},
                                               .HitCount = 3,
                                               .NumWorkers = 3,
                                               .InterHitDelayMs = 300});

  ASSERT_TRUE(err);
  EXPECT_EQ(err.Kind(), common::ErrorKind::Technical);
  const std::string wantPrefix = "TECHNICAL_ERROR: URL inválida no DeepHealth /healthz: parse \"/healthz\": ";
  EXPECT_TRUE(err.Message().starts_with(wantPrefix)) << err.Message();
  ASSERT_EQ(results.size(), 3u);
  // Nothing to send and no pauses: the bad endpoint is done before the others' first pause ends.
  EXPECT_EQ(results[0].URL, malformed);
  for (const auto& hit : results[0].Hits) {
    EXPECT_EQ(hit.Error, err.Message());
    EXPECT_EQ(hit.StatusCode, 0);
    EXPECT_FALSE(hit.IsUp);
    EXPECT_FALSE(hit.BodyMatch);
    EXPECT_EQ(hit.ResponseTimeMs, 0);
  }
  EXPECT_EQ(results[0].Hits.size(), 3u);
  for (std::size_t i = 1; i < results.size(); ++i) {
    EXPECT_EQ(results[i].URL, good);
    ASSERT_EQ(results[i].Hits.size(), 3u);
    for (const auto& hit : results[i].Hits) {
      EXPECT_EQ(hit.StatusCode, 200);
      EXPECT_TRUE(hit.IsUp);
      EXPECT_TRUE(hit.BodyMatch);
      EXPECT_EQ(hit.Error, "");
    }
  }
  EXPECT_EQ(requests.load(), 8) << "a warm-up and three hits for each good endpoint, none for the bad one";
}

// Three hits a pause apart: four requests reach the service, the first of them unrecorded and
// followed by no pause.
TEST(DeepHealthRun, WarmsUpThenPausesBetweenRecordedHits) {
  constexpr auto kPause = 250ms;
  std::mutex mutex;
  std::vector<Clock::time_point> arrivals;
  testing::HTTPServer server([&](httplib::Server& s) {
    s.Get("/healthz", [&](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        arrivals.push_back(Clock::now());
      }
      res.set_content("alive", "text/plain");
    });
  });

  const auto [results, err] =
      deephealth::Run({.Endpoints = {{server.URL() + "/healthz", "alive", {}}},
                       .HitCount = 3,
                       .NumWorkers = 1,
                       .InterHitDelayMs = std::chrono::duration_cast<std::chrono::milliseconds>(kPause).count()});
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Hits.size(), 3u);
  std::lock_guard lock(mutex);
  ASSERT_EQ(arrivals.size(), 4u);
  EXPECT_LT(arrivals[1] - arrivals[0], kPause) << "no pause after the warm-up";
  EXPECT_GE(arrivals[2] - arrivals[1], kPause);
  EXPECT_GE(arrivals[3] - arrivals[2], kPause);
}

// Each endpoint holds its worker for a while, so the busiest moment shows the pool's size.
TEST(DeepHealthRun, RunsAtMostThePoolsSizeAtOnce) {
  std::mutex mutex;
  int inFlight = 0;
  int mostInFlight = 0;
  testing::HTTPServer server([&](httplib::Server& s) {
    s.set_keep_alive_max_count(1);  // a finished endpoint must not hold one of the server's threads
    s.Get("/ocupado", [&](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard lock(mutex);
        mostInFlight = std::max(mostInFlight, ++inFlight);
      }
      // Long enough for every worker to be inside at once even on a loaded machine.
      std::this_thread::sleep_for(500ms);
      {
        std::lock_guard lock(mutex);
        --inFlight;
      }
      res.set_content("ok", "text/plain");
    });
  });
  const struct {
    std::int64_t configured;
    int used;
  } cases[] = {{0, 5}, {2, 2}};
  for (const auto& c : cases) {
    config::DeepCatalogue config{.Endpoints = {}, .HitCount = 1, .NumWorkers = c.configured, .InterHitDelayMs = 1};
    for (int i = 0; i < 6; ++i) config.Endpoints.push_back({server.URL() + "/ocupado?e=" + std::to_string(i), "", {}});
    {
      std::lock_guard lock(mutex);
      mostInFlight = 0;
    }

    const auto [results, err] = deephealth::Run(config);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(results.size(), 6u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(mostInFlight, c.used) << "NumWorkers " << c.configured;
  }
}

TEST(DeepHealthRun, ListsResultsInCompletionOrder) {
  testing::HTTPServer server([](httplib::Server& s) {
    s.Get("/lento", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(300ms);
      res.set_content("ok", "text/plain");
    });
    s.Get("/rapido", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  });
  const auto [results, err] =
      deephealth::Run({.Endpoints = {{server.URL() + "/lento", "", {}}, {server.URL() + "/rapido", "", {}}},
                       .HitCount = 2,
                       .NumWorkers = 2,
                       .InterHitDelayMs = 1});
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].URL, server.URL() + "/rapido");
  EXPECT_EQ(results[1].URL, server.URL() + "/lento");
}

}  // namespace
}  // namespace quorvane::deephealth
