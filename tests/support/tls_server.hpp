#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

struct ssl_ctx_st;  // OpenSSL's SSL_CTX

namespace quorvane::testing {

// An HTTPS server on 127.0.0.1 that answers every request with the same bytes, under a
// certificate made for it when it starts. While a trusted one lives, SSL_CERT_FILE names that
// certificate, so that the client trusts it as it would the sandbox's CA: one at a time per
// process. An untrusted one leaves SSL_CERT_FILE alone: no trust store holds its certificate.
class TLSAnsweringServer {
 public:
  enum class Trust { Trusted, Untrusted };

  explicit TLSAnsweringServer(std::string answer, Trust trust = Trust::Trusted);
  ~TLSAnsweringServer();
  TLSAnsweringServer(const TLSAnsweringServer&) = delete;
  TLSAnsweringServer& operator=(const TLSAnsweringServer&) = delete;

  // "https://127.0.0.1:PORT", no trailing slash; empty when the server could not start.
  const std::string& URL() const { return url_; }

 private:
  void serve();

  std::string answer_;
  Trust trust_;
  TempDir dir_;
  ssl_ctx_st* context_ = nullptr;
  int listener_ = -1;
  std::string url_;
  std::atomic<bool> stop_{false};
  std::jthread thread_;
};

}  // namespace quorvane::testing
