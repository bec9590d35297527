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

// What the server does once its script is sent.
enum class ScriptEnd {
  Hold,        // keeps the connection open, silent, until the server is destroyed
  Close,       // closes the connection
  Reset,       // resets the connection (RST), as a firewall that cuts it does
  RepeatLast,  // sends the last step's bytes again and again while the peer takes them
};

// A raw TCP server on 127.0.0.1 that answers every connection with its script, then ends as told
// (by default holding the connection open, silent): what no well-behaved HTTP server does.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<ScriptStep> script, ScriptEnd end = ScriptEnd::Hold);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // "http://127.0.0.1:PORT/".
  const std::string& URL() const { return url_; }

 private:
  void serve();
  void answer(int connection);

  std::vector<ScriptStep> script_;
  ScriptEnd end_;
  int listener_ = -1;
  std::string url_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace quorvane::testing
