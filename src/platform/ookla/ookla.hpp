#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "platform/http/http.hpp"

namespace quorvane::platform::ookla {

// Where the public speed-test service lives and how long each measurement lasts. The defaults
// are the production ones; tests point the client at loopback servers and shorten the times.
struct Settings {
  std::string ControlURL = "https://www.speedtest.net";
  std::string UserAgent = "Quorvane-Cliente-Ookla/1.0";

  // Hard limits per operation, so that a stalled service cannot hang the run.
  std::chrono::nanoseconds UserInfoLimit = std::chrono::seconds(10);
  std::chrono::nanoseconds ServerListLimit = std::chrono::seconds(10);
  std::chrono::nanoseconds ChoiceLimit = std::chrono::seconds(4);
  std::chrono::nanoseconds LatencyLimit = std::chrono::seconds(10);
  std::chrono::nanoseconds TransferLimit = std::chrono::seconds(15);

  std::size_t ChoiceCandidates = 5;
  int LatencyProbes = 11;  // the first one only warms the connection up
  std::chrono::nanoseconds LatencyProbeInterval = std::chrono::milliseconds(200);
  int Connections = 4;
  std::chrono::nanoseconds TransferDuration = std::chrono::seconds(10);
  std::chrono::nanoseconds RampUp = std::chrono::seconds(1);  // the start of a transfer test that is not counted
  std::size_t UploadBodyBytes = 1 << 20;
};

// The user as the service sees it; coordinates are decimal texts as given.
struct UserInfo {
  std::string IP;
  std::string Isp;
  std::string Lat;
  std::string Lon;
};

// One test server of the service's list.
struct Server {
  std::string URL;  // its upload address; the other files live beside it
  std::string Lat;
  std::string Lon;
  std::string Name;  // city
  std::string Country;
  std::string CC;
  std::string Sponsor;
  std::string ID;
  std::string Host;     // "fqdn:port"
  double Distance = 0;  // km
};

struct Latency {
  std::chrono::nanoseconds Mean{0};
  std::chrono::nanoseconds Jitter{0};  // population standard deviation of the round trips
};

// A client of the service's legacy HTTP interface. The user information, once fetched, ranks
// the server list by distance.
class Client {
 public:
  explicit Client(Settings settings = {});

  common::Result<UserInfo> FetchUserInfo();
  // The service's candidates, nearest first; an empty list is a failure.
  common::Result<std::vector<Server>> FetchServers() const;
  // With no preferred identifiers, the nearest candidates that answer a latency probe, fastest
  // first; otherwise the servers with those identifiers, in the given order.
  common::Result<std::vector<Server>> ChooseServers(const std::vector<Server>& servers,
                                                    const std::vector<std::string>& preferredIDs) const;
  common::Result<Latency> LatencyTest(const Server& server) const;
  // Rates in megabits per second. With `load`, the test also takes latency probes on a connection
  // of its own at the latency test's rhythm, and the kernel's counts of its connections, into it.
  common::Result<double> DownloadTest(const Server& server, http::TransferLoad* load = nullptr) const;
  common::Result<double> UploadTest(const Server& server, http::TransferLoad* load = nullptr) const;

 private:
  Settings settings_;
  http::Client http_;
  bool userKnown_ = false;
  UserInfo user_;
};

}  // namespace quorvane::platform::ookla
