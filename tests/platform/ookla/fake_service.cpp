/*
 * Stands in for the public speed-test service over HTTP and counts what clients ask of it. A
 * handler records its request, then either redirects it or answers as the options say; the upload
 * handler reads the whole body before it decides. Handlers and the test's own calls may run on
 * different threads, so the counters are read and written under mutex_. The atomic transfers_
 * stands apart: image and upload handlers hold it raised while they serve, and latency answers
 * look at it to slow down under load.
 */
#include "platform/ookla/fake_service.hpp"

#include "support/serving_count.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

namespace quorvane::testing {

namespace {

constexpr std::size_t kImageBlock = 64 * 1024;
// Paced, image data goes in small pieces, so that what arrives by the end of a test is not
// rounded to whole blocks.
constexpr std::size_t kPacedImagePiece = 4 * 1024;

std::string defaultConfig() {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n"
      "<client ip=\"{}\" lat=\"{}\" lon=\"{}\" isp=\"{}\" country=\"BR\"/>\n"
      "<server-config threadcount=\"4\"/>\n<times dl1=\"5000\"/>\n</settings>\n",
      kFakeUserIP, kFakeUserLat, kFakeUserLon, kFakeUserIsp);
}

}  // namespace

// The server is made in the body, once options_ and the counters exist, because its setup and
// handlers reach them through the captured pointer.
FakeService::FakeService(FakeServiceOptions options) : options_(std::move(options)) {
  server_ = std::make_unique<HTTPServer>([this](httplib::Server& server) {
    // A paced upload is meant to move at the rate the handler reads; a wide window would let the
    // client push much more than that into socket buffers.
    if (options_.UploadPacer != nullptr) NarrowReceiveWindow(server);
    routes(server);
  });
}

platform::ookla::Settings FakeService::ClientSettings() const {
  using std::chrono::milliseconds;
  platform::ookla::Settings settings;
  settings.ControlURL = URL();
  settings.UserInfoLimit = milliseconds(3000);
  settings.ServerListLimit = milliseconds(3000);
  settings.ChoiceLimit = milliseconds(2000);
  settings.LatencyLimit = milliseconds(3000);
  settings.TransferLimit = milliseconds(3000);
  settings.LatencyProbeInterval = milliseconds(5);
  // With the ramp-up of 100 ms below, 600 ms of each transfer are counted, and the limit of 3000
  // ms leaves ample room for connecting and finishing.
  settings.TransferDuration = milliseconds(700);
  settings.RampUp = milliseconds(100);
  settings.UploadBodyBytes = 256 * 1024;
  return settings;
}

std::string FakeService::UploadURL(const std::string& dir) const { return URL() + "/" + dir + "/upload.php"; }

int FakeService::LatencyRequests(const std::string& dir) const {
  std::lock_guard lock(mutex_);
  const auto it = latencyRequests_.find(dir);
  return it == latencyRequests_.end() ? 0 : it->second;
}

// Counts client ports, not requests: ten requests over one kept-alive connection add one.
std::size_t FakeService::Connections(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  const auto it = ports_.find(kind);
  return it == ports_.end() ? 0 : it->second.size();
}

std::vector<std::chrono::steady_clock::time_point> FakeService::ConnectionStarts(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  const auto it = connectionStarts_.find(kind);
  return it == connectionStarts_.end() ? std::vector<std::chrono::steady_clock::time_point>{} : it->second;
}

std::int64_t FakeService::UploadedBytes() const {
  std::lock_guard lock(mutex_);
  return uploaded_;
}

std::int64_t FakeService::ImageBytesSent() const {
  std::lock_guard lock(mutex_);
  return imageBytes_;
}

std::set<std::string> FakeService::UserAgents() const {
  std::lock_guard lock(mutex_);
  return userAgents_;
}

void FakeService::record(const std::string& kind, const httplib::Request& req) {
  std::lock_guard lock(mutex_);
  // insert reports true just for a port new to this kind, so the start times match the ports one
  // for one. Two requests from port 40001 and one from 40002 leave two start times.
  if (ports_[kind].insert(req.remote_port).second) {
    connectionStarts_[kind].push_back(std::chrono::steady_clock::now());
  }
  userAgents_.insert(req.get_header_value("User-Agent"));
}

// On false the response is untouched and the handler must go on to answer it. A 303 makes the
// client follow with a GET, even after a POST.
bool FakeService::sentOn(const std::string& kind, httplib::Response& res) const {
  if (kind != options_.RedirectKind) return false;
  res.status = 303;
  res.set_header("Location", options_.RedirectURL);
  return true;
}

// Identifiers follow the order of the options: the third server gets 5002. Lat and Lon must read
// as numbers, since std::stod throws otherwise.
std::string FakeService::serverList() const {
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < options_.Servers.size(); ++i) {
    const FakeTestServer& s = options_.Servers[i];
    // Identifiers and coordinates come as numbers here, as some answers of the service have them.
    list.push_back({{"url", UploadURL(s.Dir)},
                    {"lat", std::stod(s.Lat)},
                    {"lon", std::stod(s.Lon)},
                    {"distance", s.Distance},
                    {"name", s.Name},
                    {"country", kFakeCountry},
                    {"cc", "BR"},
                    {"sponsor", "Patrocinador " + s.Dir},
                    {"id", 5000 + static_cast<int>(i)},
                    {"host", s.Dir + ".example:8080"}});
  }
  return list.dump();
}

void FakeService::routes(httplib::Server& server) {
  // A connection is closed once it reaches this count, so a high one lets a client send many
  // probes over the same port and keeps Connections meaningful.
  server.set_keep_alive_max_count(1000);
  server.Get("/speedtest-config.php", [this](const httplib::Request& req, httplib::Response& res) {
    record("config", req);
    if (sentOn("config", res)) return;
    res.status = options_.ConfigStatus;
    res.set_content(options_.ConfigBody.value_or(defaultConfig()), "application/xml");
  });
  server.Get("/api/js/servers", [this](const httplib::Request& req, httplib::Response& res) {
    record("list", req);
    if (sentOn("list", res)) return;
    res.status = options_.ListStatus;
    // value_or evaluates its argument in any case, so the coordinates in Servers must be readable
    // even when ListBody replaces the list.
    res.set_content(options_.ListBody.value_or(serverList()), "application/json");
  });
  server.Get(R"(/(\w+)/latency\.txt)", [this](const httplib::Request& req, httplib::Response& res) {
    record("latency", req);
    if (sentOn("latency", res)) return;
    const std::string dir = req.matches[1];
    int n = 0;
    {
      std::lock_guard lock(mutex_);
      // n is the number of earlier requests for this directory, so the first gets 0. The lock ends
      // before the sleeps below, or one slow answer would hold up every other handler.
      n = latencyRequests_[dir]++;
    }
    const auto testServer = std::find_if(options_.Servers.begin(), options_.Servers.end(),
                                         [&](const FakeTestServer& s) { return s.Dir == dir; });
    if (testServer != options_.Servers.end() && !testServer->LatencyDelays.empty()) {
      // The delays repeat: with {0, 150} the third request has n = 2 and waits 0 again.
      std::this_thread::sleep_for(
          testServer->LatencyDelays[static_cast<std::size_t>(n) % testServer->LatencyDelays.size()]);
    }
    // Looked at once, after the server's own delay; a transfer that starts later does not lengthen
    // this answer.
    if (transfers_ > 0) std::this_thread::sleep_for(options_.LatencyDelayUnderLoad);
    // With LatencyAnswers = 1, request 0 gets 200 and request 1 gets 500. A failing answer still
    // goes through its delays first.
    const bool failing =
        testServer != options_.Servers.end() && testServer->LatencyAnswers >= 0 && n >= testServer->LatencyAnswers;
    res.status = failing ? 500 : 200;
    res.set_content("test=test", "text/plain");
  });
  server.Get(R"(/(\w+)/random(\d+)x(\d+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
    record("image", req);
    if (sentOn("image", res)) return;
    std::this_thread::sleep_for(options_.DownloadStall);
    res.status = options_.DownloadStatus;
    // Just the first number of the name sets the size: random1000x1000.jpg is 2,000,000 bytes
    // long.
    const auto side = std::stoul(req.matches[2]);
    // Served until the provider goes, with the response.
    auto serving = std::make_shared<Serving>(transfers_);
    res.set_content_provider(
        2 * side * side, "image/jpeg", [this, serving](std::size_t, std::size_t left, httplib::DataSink& sink) {
          static const std::string block(kImageBlock, 'J');
          Pacer* const pacer = options_.DownloadPacer;
          // The last piece is cut to what is left: unpaced, 2,000,000 bytes go out as 30 full
          // blocks and one of 33,920 bytes.
          const std::size_t length = std::min(left, pacer != nullptr ? kPacedImagePiece : block.size());
          {
            std::lock_guard lock(mutex_);
            // Counted before the write, so ImageBytesSent is not behind what a client has already
            // received.
            imageBytes_ += static_cast<std::int64_t>(length);
          }
          if (pacer != nullptr) pacer->Take(length);
          std::this_thread::sleep_for(options_.DownloadPause);
          return sink.write(block.data(), length);
        });
  });
  server.Post(R"(/(\w+)/upload\.php)",
              [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                record("upload", req);
                const Serving serving(transfers_);
                std::int64_t size = 0;
                // The callback runs for each piece as it is read, so waiting in the pacer holds
                // back the reading itself and, once the buffers fill, the client.
                reader([&](const char*, std::size_t length) {
                  size += static_cast<std::int64_t>(length);
                  if (options_.UploadPacer != nullptr) options_.UploadPacer->Take(length);
                  return true;
                });
                {
                  std::lock_guard lock(mutex_);
                  // Added in one step when the reader returns, also for a body cut short.
                  // UploadedBytes leaves out a body that is still being read.
                  uploaded_ += size;
                }
                if (sentOn("upload", res)) return;
                res.status = options_.UploadStatus;
                res.set_content(fmt::format("size={}", size), "text/plain");
              });
}

}  // namespace quorvane::testing
