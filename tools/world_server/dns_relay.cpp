/*
 * Delays DNS by holding each query in a queue until its time comes. One thread per bound socket
 * receives queries, stamps them with a due time and appends them; a single further thread takes
 * them from the front, asks the upstream server and replies through the socket the query came in
 * on. The mutex guards the queue, and the condition variable wakes the answering thread for a new
 * query or for the stop. Bind comes before Start, which makes threads only for sockets already
 * open.
 */
#include "world_server/dns_relay.hpp"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errorf.hpp"

namespace quorvane::world {
namespace {

constexpr std::uint16_t kDNSPort = 53;
constexpr std::size_t kLargestMessage = 4096;
constexpr int kPollMillis = 100;  // how soon a receiving thread notices Stop
constexpr timeval kUpstreamTimeout{2, 0};

sockaddr_in endpoint(const std::string& address) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(kDNSPort);
  inet_pton(AF_INET, address.c_str(), &at.sin_addr);
  return at;
}

}  // namespace

// The threads use these sockets, so they are joined before any is closed.
DNSRelays::~DNSRelays() {
  Stop();
  for (int socket : sockets_) close(socket);
}

common::Error DNSRelays::Bind() {
  for (const std::string& address : addresses_) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return common::Errorf("socket UDP para %s: %s", address, std::strerror(errno));
    // Kept before bind is tried, so the destructor closes this socket even when the address cannot
    // be used.
    sockets_.push_back(socket);
    const sockaddr_in at = endpoint(address);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
      return common::Errorf("não foi possível usar %s:%d: %s", address, kDNSPort, std::strerror(errno));
    }
  }
  return {};
}

void DNSRelays::Start() {
  if (sockets_.empty()) return;
  for (int socket : sockets_) threads_.emplace_back([this, socket] { receive(socket); });
  threads_.emplace_back([this] { answerWhenDue(); });
}

// The flag is atomic but still set under the mutex: otherwise the answering thread could test it,
// miss the notification and then sleep on. A second call, as from the destructor, finds no threads
// left to join.
void DNSRelays::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  due_.notify_all();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

void DNSRelays::receive(int socket) {
  while (!stopping_) {
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, kPollMillis) <= 0) continue;
    Query query;
    query.Socket = socket;
    socklen_t askerSize = sizeof query.Asker;
    char message[kLargestMessage];
    const ssize_t size =
        recvfrom(socket, message, sizeof message, 0, reinterpret_cast<sockaddr*>(&query.Asker), &askerSize);
    if (size <= 0) continue;
    query.Message.assign(message, static_cast<std::size_t>(size));
    // Counted from arrival, so waiting in the queue does not add to the delay: with a delay of 3
    // s, queries arriving at 0 s and 1 s are due at 3 s and 4 s.
    query.Due = std::chrono::steady_clock::now() + delay_;
    {
      std::lock_guard lock(mutex_);
      queries_.push_back(std::move(query));
    }
    due_.notify_one();
  }
}

void DNSRelays::answerWhenDue() {
  std::unique_lock lock(mutex_);
  while (true) {
    due_.wait(lock, [this] { return stopping_ || !queries_.empty(); });
    // wait_until gives the predicate's value: true means stopping, false that the due time has
    // passed. The reference to the front's due time stays good while the lock is released, as
    // push_back on a deque moves no element and only this thread pops.
    if (stopping_ || due_.wait_until(lock, queries_.front().Due, [this] { return stopping_.load(); })) return;
    Query query = std::move(queries_.front());
    queries_.pop_front();
    // Receivers can go on queueing while the upstream is asked, which may take the whole
    // two-second timeout.
    lock.unlock();
    // A query the real server does not answer goes unanswered here too.
    if (const std::string reply = askUpstream(query.Message); !reply.empty()) {
      sendto(query.Socket, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&query.Asker),
             sizeof query.Asker);
    }
    lock.lock();
  }
}

// Returns an empty string on any failure, a timeout included. Each query has a socket of its own,
// so a late reply is not left waiting to be read as the answer to the next query.
std::string DNSRelays::askUpstream(const std::string& message) const {
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return "";
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &kUpstreamTimeout, sizeof kUpstreamTimeout);
  const sockaddr_in server = endpoint(upstream_);
  char reply[kLargestMessage];
  ssize_t size = -1;
  if (sendto(socket, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server) >=
      0) {
    size = recv(socket, reply, sizeof reply, 0);
  }
  close(socket);
  return size > 0 ? std::string(reply, static_cast<std::size_t>(size)) : "";
}

}  // namespace quorvane::world
