#pragma once

#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "world_server/options.hpp"
#include "world_server/world.hpp"

namespace quorvane::world {

// What the answering parties share while the world runs: the scenario, the uploaded
// reports, the request log and the 429 allowances.
class WorldState {
 public:
  WorldState(World world, Scenario scenario, std::filesystem::path reportsDir);

  const World& world() const { return world_; }
  const Scenario& scenario() const { return scenario_; }

  // True while requests of this kind still owe a 429 answer (the scenario's allowance per kind).
  bool takeBusyTurn(const std::string& kind);

  // Stores an uploaded report as the next numbered file; returns its number, from 1.
  int storeReport(const std::string& body);

  // One line per answered request: method, host, target and status.
  void logRequest(const httplib::Request& req, const httplib::Response& res);

 private:
  World world_;
  Scenario scenario_;
  std::filesystem::path reportsDir_;
  std::mutex mutex_;
  std::map<std::string, int> busyGiven_;
  int reportCount_ = 0;
  std::ofstream requestLog_;
};

// The Host header without its port, lower case.
std::string RequestHost(const httplib::Request& req);

// Reads a request body whole, or only counts its bytes.
std::string ReadBody(const httplib::ContentReader& reader);
std::uint64_t CountBody(const httplib::ContentReader& reader);

void SetJSON(httplib::Response& res, int status, const std::string& body);

}  // namespace quorvane::world
