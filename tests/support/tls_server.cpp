/*
 * Serves one canned answer over TLS, handling connections one after another on a single thread.
 * The constructor makes a key and certificate, writes the certificate to a file in the server's
 * own temporary directory, loads both into the TLS context and only then opens the listener. A
 * failure in the context or the listener returns early with url_ still empty and no thread
 * started, and the destructor copes with that half-built state.
 */
#include "support/tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace quorvane::testing {

namespace {

// Frees nothing by itself: whoever receives it must free both pointers, as the constructor below
// does.
struct Identity {
  EVP_PKEY* Key = nullptr;
  X509* Certificate = nullptr;
};

// A self-signed certificate for 127.0.0.1 that is its own authority.
Identity makeIdentity() {
  Identity made;
  made.Key = EVP_EC_gen("P-256");
  made.Certificate = X509_new();
  X509* cert = made.Certificate;
  // Versions count from zero, so 2 means X.509 v3, the version that allows the extensions added
  // below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago, which tolerates small clock differences, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, made.Key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is passed as both issuer and subject, since it signs itself.
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  for (const auto& [nid, value] :
       {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"},
        std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // Signed last, because the signature covers the fields and extensions set above.
  X509_sign(cert, made.Key, EVP_sha256());
  return made;
}

}  // namespace

TLSAnsweringServer::TLSAnsweringServer(std::string answer, Trust trust) : answer_(std::move(answer)), trust_(trust) {
  const Identity identity = makeIdentity();
  const std::string certificateFile = (dir_.Path() / "ca.pem").string();
  if (FILE* file = std::fopen(certificateFile.c_str(), "w")) {
    PEM_write_X509(file, identity.Certificate);
    std::fclose(file);
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  const bool ready = context != nullptr && SSL_CTX_use_certificate(context, identity.Certificate) == 1 &&
                     SSL_CTX_use_PrivateKey(context, identity.Key) == 1;
  // The context holds its own references to the certificate and key, so these can be released even
  // when loading succeeded.
  X509_free(identity.Certificate);
  EVP_PKEY_free(identity.Key);
  context_ = context;
  if (!ready) return;

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  if (trust_ == Trust::Trusted) ::setenv("SSL_CERT_FILE", certificateFile.c_str(), 1);
  url_ = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  thread_ = std::jthread([this] { serve(); });
}

TLSAnsweringServer::~TLSAnsweringServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // A non-empty url_ means the constructor got past setenv, so there is a variable to remove.
  if (!url_.empty() && trust_ == Trust::Trusted) ::unsetenv("SSL_CERT_FILE");
  if (listener_ >= 0) ::close(listener_);
  SSL_CTX_free(context_);
}

void TLSAnsweringServer::serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    SSL* tls = SSL_new(context_);
    // A client that rejects the certificate makes the handshake fail here; its connection is
    // dropped and the loop goes on to the next.
    if (tls != nullptr && SSL_set_fd(tls, connection) == 1 && SSL_accept(tls) == 1) {
      // The request's head, which fits one read on loopback.
      char request[4096];
      if (SSL_read(tls, request, sizeof request) > 0) {
        SSL_write(tls, answer_.data(), static_cast<int>(answer_.size()));
        SSL_shutdown(tls);
      }
    }
    SSL_free(tls);
    ::close(connection);
  }
}

}  // namespace quorvane::testing
