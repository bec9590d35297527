#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::testing {

// One piece of a scripted answer: a pause, then bytes.
struct ScriptStep {
  std::chrono::milliseconds Pause;
  std::string Bytes;
};

// A raw TCP server on 127.0.0.1 that answers every connection with its script and then holds
// the connection open, silent, until it is destroyed: what no well-behaved HTTP server does.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<ScriptStep> script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // "http://127.0.0.1:PORT/".
  const std::string& URL() const { return url_; }

 private:
  void serve();
  void answer(int connection);

  std::vector<ScriptStep> script_;
  int listener_ = -1;
  std::string url_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace quorvane::testing
