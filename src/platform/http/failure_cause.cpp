#include <cerrno>

#include "platform/http/http_internal.hpp"

namespace quorvane::platform::http {

FailureCause classifyFailure(CURLcode rc, long osErrno) {
  switch (rc) {
    case CURLE_OK:
      return FailureCause::None;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureCause::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FailureCause::Name;
    case CURLE_PEER_FAILED_VERIFICATION:  // untrusted, expired or for another name
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return FailureCause::Certificate;
    case CURLE_COULDNT_CONNECT:
      // A reset that answers the SYN reads ECONNREFUSED; the kernel's own give-up, ETIMEDOUT.
      if (osErrno == ECONNREFUSED) return FailureCause::Refused;
      if (osErrno == ETIMEDOUT) return FailureCause::Timeout;
      // A reset right after the handshake can show when curl checks the connection.
      return osErrno == ECONNRESET ? FailureCause::Reset : FailureCause::Other;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return osErrno == ECONNRESET ? FailureCause::Reset : FailureCause::Other;
    case CURLE_SSL_CONNECT_ERROR:
      // A reset in the middle of the handshake is the network's doing, not TLS's.
      return osErrno == ECONNRESET ? FailureCause::Reset : FailureCause::TLS;
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CLIENTCERT:
      return FailureCause::TLS;
    default:
      return FailureCause::Other;
  }
}

}  // namespace quorvane::platform::http
