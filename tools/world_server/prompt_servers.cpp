/*
 * Serves each accepted socket from the optional TLS handshake to the close. The connection handler
 * sets the socket's time limits, completes the handshake, and then hands one buffered stream to
 * httplib once per request. That stream has to last as long as the connection, because one receive
 * may already have brought in the start of the next request. Before any wait, bytes held in the
 * stream's buffer or inside OpenSSL count as readable, and only then is the socket polled.
 */
#include "world_server/prompt_servers.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace quorvane::world {

namespace {

// The events that came within the limit, as poll reports them; 0 when none did.
short pollFor(socket_t sock, short events, time_t seconds, time_t micros) {
  pollfd waiting{sock, events, 0};
  // Limits come as seconds plus microseconds, while poll takes milliseconds: 5 s and 300000 µs
  // give 5300. A remainder under a millisecond is dropped, so 0 s and 999 µs make a poll that
  // returns at once.
  const int millis = static_cast<int>(seconds * 1000 + micros / 1000);
  int ready = 0;
  do {
    // A signal restarts the wait with the full limit, so interruptions can stretch the total.
    ready = ::poll(&waiting, 1, millis);
  } while (ready < 0 && errno == EINTR);
  // The result can hold POLLERR or POLLHUP though nobody asked for them. Read waits accept these
  // too, so that the following receive reports the end or the error at once.
  return ready > 0 ? waiting.revents : 0;
}

// When the address lookup fails, ip and port keep the values the caller gave them.
void describe(socket_t sock, bool remote, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if ((remote ? ::getpeername(sock, generic, &length) : ::getsockname(sock, generic, &length)) != 0) return;
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text.data(), text.size());
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text.data(), text.size());
    port = ntohs(v6->sin6_port);
  }
  ip = text.data();
}

struct Timeouts {
  time_t ReadSeconds;
  time_t ReadMicros;
  time_t WriteSeconds;
  time_t WriteMicros;
};

// One connection's bytes, plain or through TLS, with httplib's read and write limits. Requests
// are read a byte at a time, so reads are buffered.
class ConnectionStream : public httplib::Stream {
 public:
  // The stream borrows the socket and the TLS session, and its caller releases both. A null
  // session means plain HTTP.
  ConnectionStream(socket_t sock, SSL* tls, const Timeouts& timeouts) : sock_(sock), tls_(tls), timeouts_(timeouts) {}

  // Waits up to the keep-alive limit for the next request.
  bool NextRequestArrives(time_t seconds) const { return buffered() || pollFor(sock_, POLLIN, seconds, 0) != 0; }

  bool is_readable() const override {
    return buffered() || pollFor(sock_, POLLIN, timeouts_.ReadSeconds, timeouts_.ReadMicros) != 0;
  }
  bool is_writable() const override {
    // A peer that has gone takes nothing more.
    const short events = pollFor(sock_, POLLOUT, timeouts_.WriteSeconds, timeouts_.WriteMicros);
    return (events & POLLOUT) != 0 && (events & (POLLERR | POLLHUP)) == 0;
  }

  ssize_t read(char* ptr, size_t size) override {
    // The buffer is refilled only once it is used up, so unread bytes are never overwritten. On an
    // end (0) or an error (-1) both positions stay equal, and a later read tries the socket again.
    if (position_ == filled_) {
      if (!is_readable()) return -1;
      const ssize_t got = receive(buffer_.data(), buffer_.size());
      if (got <= 0) return got;
      position_ = 0;
      filled_ = static_cast<std::size_t>(got);
    }
    // A read may return less than asked: with 100 bytes left and 4096 wanted, it gives 100 without
    // waiting for more.
    const std::size_t taken = std::min(size, filled_ - position_);
    std::memcpy(ptr, buffer_.data() + position_, taken);
    position_ += taken;
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    if (tls_ != nullptr) {
      // SSL_write takes an int length, so a larger size is capped before the cast. The returned
      // count tells how much was taken.
      const int sent = SSL_write(tls_, ptr, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
      return sent > 0 ? sent : -1;
    }
    ssize_t sent = 0;
    do {
      // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which ends
      // the process by default. With it, send just fails.
      sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { describe(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { describe(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // OpenSSL may hold decrypted bytes that have already left the socket. Polling alone would then
  // wait out the limit although data is ready.
  bool buffered() const { return position_ < filled_ || (tls_ != nullptr && SSL_pending(tls_) > 0); }

  ssize_t receive(char* into, std::size_t room) {
    if (tls_ != nullptr) {
      const int got = SSL_read(tls_, into, static_cast<int>(room));
      // Only the peer's orderly TLS close counts as an end of stream (0); other failures, a
      // timeout included, are errors (-1).
      return got > 0 ? got : (SSL_get_error(tls_, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    }
    ssize_t got = 0;
    do {
      got = ::recv(sock_, into, room, 0);
    } while (got < 0 && errno == EINTR);
    return got;
  }

  socket_t sock_;
  SSL* tls_;
  Timeouts timeouts_;
  std::array<char, 16 << 10> buffer_{};
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
};

void closeSocket(socket_t sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace

// The TLS flag is set before anything can fail, so a missing context makes is_valid false and
// cannot turn the server into a plain one.
PromptServer::PromptServer(const std::string& certFile, const std::string& keyFile) : tls_(true) {
  context_ = SSL_CTX_new(TLS_server_method());
  if (context_ == nullptr) return;
  SSL_CTX_set_options(context_, SSL_OP_NO_COMPRESSION);
  if (SSL_CTX_use_certificate_chain_file(context_, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context_);
    context_ = nullptr;
  }
}

PromptServer::~PromptServer() {
  if (context_ != nullptr) SSL_CTX_free(context_);
}

bool PromptServer::is_valid() const { return !tls_ || context_ != nullptr; }

// Takes over the socket: both ways out close it, and a failed handshake returns before any stream
// exists.
bool PromptServer::process_and_close_socket(socket_t sock) {
  // The handshake is bounded like every read and write.
  const timeval readLimit{read_timeout_sec_, static_cast<suseconds_t>(read_timeout_usec_)};
  const timeval writeLimit{write_timeout_sec_, static_cast<suseconds_t>(write_timeout_usec_)};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &readLimit, sizeof readLimit);
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &writeLimit, sizeof writeLimit);
  SSL* tls = nullptr;
  if (tls_) {
    tls = SSL_new(context_);
    if (tls == nullptr || SSL_set_fd(tls, sock) != 1 || SSL_accept(tls) != 1) {
      if (tls != nullptr) SSL_free(tls);
      closeSocket(sock);
      return false;
    }
  }
  ConnectionStream stream(sock, tls, {read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_});
  bool served = false;
  // On the last permitted request left is 1, which tells httplib to close the connection after
  // that answer.
  for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
    // An idle timeout here keeps the result of the previous request, or false if none ever came.
    if (!stream.NextRequestArrives(keep_alive_timeout_sec_)) break;
    bool closed = false;
    served = process_request(stream, left == 1, closed, nullptr);
    if (!served || closed) break;
  }
  // The TLS goodbye needs the socket still open, so it comes before closeSocket.
  if (tls != nullptr) {
    SSL_shutdown(tls);
    SSL_free(tls);
  }
  closeSocket(sock);
  return served;
}

}  // namespace quorvane::world
