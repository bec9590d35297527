#pragma once

// HTTP and HTTPS servers that wait for a kept-alive connection's next request with one poll.
// httplib 0.11 waits in 10 ms polls with a 1 ms sleep between them, so that about one request in
// eleven on a reused connection is answered up to a millisecond late: a latency probe would see the
// sleep, where a production server answers at once.

#include <openssl/ssl.h>

#include <httplib.h>

#include <string>

namespace quorvane::world {

// Plain HTTP, or HTTPS when made with a certificate and its key.
class PromptServer : public httplib::Server {
 public:
  PromptServer() = default;
  PromptServer(const std::string& certFile, const std::string& keyFile);
  ~PromptServer() override;
  PromptServer(const PromptServer&) = delete;
  PromptServer& operator=(const PromptServer&) = delete;

  bool is_valid() const override;

 private:
  bool process_and_close_socket(socket_t sock) override;

  bool tls_ = false;
  SSL_CTX* context_ = nullptr;
};

}  // namespace quorvane::world
