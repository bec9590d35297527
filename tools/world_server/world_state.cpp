/*
 * Holds the state that request handlers share, with one mutex guarding the busy counts, report
 * numbering and request log, plus stateless helpers for reading requests and writing JSON answers.
 */
#include "world_server/world_state.hpp"

#include <fmt/format.h>

namespace quorvane::world {

// requestLog_ opens from the member reportsDir_, which must stay declared before it; the parameter
// is already moved from.
WorldState::WorldState(World world, Scenario scenario, std::filesystem::path reportsDir)
    : world_(std::move(world)),
      scenario_(std::move(scenario)),
      reportsDir_(std::move(reportsDir)),
      requestLog_(reportsDir_ / "requests.log", std::ios::app) {}

bool WorldState::takeBusyTurn(const std::string& kind) {
  std::lock_guard lock(mutex_);
  // A new kind starts at 0; with SpeedtestBusy 2, its calls return true, true, then false.
  int& given = busyGiven_[kind];
  if (given >= scenario_.SpeedtestBusy) return false;
  ++given;
  return true;
}

int WorldState::storeReport(const std::string& body) {
  std::lock_guard lock(mutex_);
  // Numbered under the lock, so parallel uploads get distinct files: 7 becomes report-0007.json.
  const int number = ++reportCount_;
  std::ofstream(reportsDir_ / fmt::format("report-{:04d}.json", number), std::ios::binary) << body;
  return number;
}

void WorldState::logRequest(const httplib::Request& req, const httplib::Response& res) {
  std::lock_guard lock(mutex_);
  requestLog_ << req.method << ' ' << RequestHost(req) << ' ' << req.target << ' ' << res.status << '\n';
  requestLog_.flush();
}

std::string RequestHost(const httplib::Request& req) { return HostOf(req.get_header_value("Host")); }

std::string ReadBody(const httplib::ContentReader& reader) {
  std::string body;
  reader([&body](const char* data, std::size_t size) {
    body.append(data, size);
    return true;
  });
  return body;
}

std::uint64_t CountBody(const httplib::ContentReader& reader) {
  std::uint64_t count = 0;
  // Keeps only the size, so large uploads cost no memory; returning true continues the read.
  reader([&count](const char*, std::size_t size) {
    count += size;
    return true;
  });
  return count;
}

void SetJSON(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

}  // namespace quorvane::world
