#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "world_server/world_state.hpp"

namespace quorvane::world {

// The world's HTTP (80, and 8080 for the public speed-test servers) and HTTPS (443) listeners
// on every address of the namespace, all answering through the same parties.
class Listeners {
 public:
  explicit Listeners(WorldState& state) : state_(state) {}
  ~Listeners();
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  // Binds every port; nothing is served yet.
  common::Error Bind(const std::string& certFile, const std::string& keyFile);
  // Serves on background threads until Stop.
  void Start();
  void Stop();

 private:
  common::Error bindOne(std::unique_ptr<httplib::Server> server, int port);

  WorldState& state_;
  std::vector<std::unique_ptr<httplib::Server>> servers_;
  std::vector<std::thread> threads_;
};

}  // namespace quorvane::world
