#pragma once

// An HTTP server on 127.0.0.1 for the targets whose input is a server's answer: the production
// call under test sends its request here and reads the answer through the HTTP client, its body
// cut and its decoding, exactly as it reads a real server's.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quorvane::fuzz {

class LoopbackServer {
 public:
  // The whole answer (status line, headers, body) to a request, from the request's head.
  using Answers = std::function<std::string(std::string_view requestHead)>;

  // Started on first use. It is also made the proxy of every request of this process, so that a
  // redirect an input names can lead nowhere but here.
  static LoopbackServer& Get();

  // "http://127.0.0.1:PORT".
  const std::string& URL() const { return url_; }

  // Every connection accepted from now on is answered by these, then closed.
  void Serve(Answers answers);

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

 private:
  LoopbackServer();
  ~LoopbackServer();
  void acceptLoop(const std::stop_token& stop);
  void answer(int connection);

  int listener_ = -1;
  std::string url_;
  std::mutex mutex_;
  Answers answers_;
  std::jthread thread_;
};

// A complete answer with this status and body: a length, and the connection closed after it.
std::string Answer(int status, std::string_view contentType, std::string_view body);

}  // namespace quorvane::fuzz
