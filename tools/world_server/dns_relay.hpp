#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"

namespace quorvane::world {

// Resolvers that answer late: on each of their addresses every UDP query waits out the delay,
// then goes to the real DNS server and its answer back to the asker, from the address asked.
class DNSRelays {
 public:
  DNSRelays(std::vector<std::string> addresses, std::string upstream, std::chrono::milliseconds delay)
      : addresses_(std::move(addresses)), upstream_(std::move(upstream)), delay_(delay) {}
  ~DNSRelays();
  DNSRelays(const DNSRelays&) = delete;
  DNSRelays& operator=(const DNSRelays&) = delete;

  // Binds port 53 of every address; nothing is answered yet.
  common::Error Bind();
  // Answers on background threads until Stop.
  void Start();
  void Stop();

 private:
  struct Query {
    int Socket = -1;
    sockaddr_in Asker{};
    std::string Message;
    std::chrono::steady_clock::time_point Due;
  };

  void receive(int socket);
  void answerWhenDue();
  std::string askUpstream(const std::string& message) const;

  std::vector<std::string> addresses_;
  std::string upstream_;
  std::chrono::milliseconds delay_;
  std::vector<int> sockets_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable due_;
  std::deque<Query> queries_;  // in arrival order, which is due order: every query waits as long
  std::atomic<bool> stopping_ = false;
};

}  // namespace quorvane::world
