// The public speed-test service: its control host and its test servers.

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "world_server/parties.hpp"

namespace quorvane::world {
namespace {

constexpr int kTestServerPort = 8080;
// Longest side served, in pixels by the file's name: 4000 gives 2 * 4000 * 4000 = 32,000,000
// bytes.
constexpr int kLargestImage = 4000;
// The user's position the control host reports (Brasília), and the test servers' positions.
constexpr const char* kUserLat = "-15.7939";
constexpr const char* kUserLon = "-47.8828";
struct ServerPlace {
  const char* City;
  const char* Lat;
  const char* Lon;
};
// Matched by index with the world's test servers; a server beyond the last place here is left out
// of the list.
constexpr ServerPlace kPlaces[] = {{"Brasília", "-15.7801", "-47.9292"}, {"Goiânia", "-16.6869", "-49.2648"}};

std::string configXML(const httplib::Request& req) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n"
      "<client ip=\"{}\" lat=\"{}\" lon=\"{}\" isp=\"Sandbox Telecom\" country=\"BR\" ispdlavg=\"0\" ispulavg=\"0\"/>\n"
      "<server-config threadcount=\"4\"/>\n</settings>\n",
      req.remote_addr, kUserLat, kUserLon);
}

// Builds the JSON the control host gives for its servers. Everything but the host follows from the
// index: the second entry (i = 1) has distance 210, id "1002", sponsor "Sandbox Provedor 2" and
// the second place's name and position.
std::string serverList(const World& world) {
  nlohmann::json list = nlohmann::json::array();
  for (std::size_t i = 0; i < world.OoklaTestServers.size() && i < std::size(kPlaces); ++i) {
    const std::string& host = world.OoklaTestServers[i];
    list.push_back({{"url", fmt::format("http://{}:{}/speedtest/upload.php", host, kTestServerPort)},
                    {"lat", kPlaces[i].Lat},
                    {"lon", kPlaces[i].Lon},
                    {"distance", 10 + 200 * i},
                    {"name", kPlaces[i].City},
                    {"country", "Brazil"},
                    {"cc", "BR"},
                    {"sponsor", fmt::format("Sandbox Provedor {}", i + 1)},
                    {"id", std::to_string(1001 + i)},
                    {"preferred", 0},
                    {"https_functional", 0},
                    {"host", fmt::format("{}:{}", host, kTestServerPort)}});
  }
  return list.dump();
}

// Sends filler of the announced length, not a real image, without holding it all in memory. The
// library calls the provider until nothing is left: side 350 means 245,000 bytes, sent as three
// blocks of 65,536 and a last one of 48,392 if each write goes through.
void serveImage(std::size_t side, httplib::Response& res) {
  const std::size_t length = 2 * side * side;
  res.set_content_provider(length, "image/jpeg", [](std::size_t, std::size_t left, httplib::DataSink& sink) {
    static const std::string block(64 * 1024, 'J');
    return sink.write(block.data(), std::min(left, block.size()));
  });
}

void serveControl(WorldState& state, const httplib::Request& req, httplib::Response& res) {
  if (req.path == "/speedtest-config.php") return res.set_content(configXML(req), "application/xml");
  if (req.path == "/api/js/servers") {
    // The empty scenario is still a success with valid JSON, just with no server to choose; the
    // configuration and the test servers go on answering.
    const bool empty = state.scenario().Ookla == PublicSpeedtest::Empty;
    return SetJSON(res, 200, empty ? "[]" : serverList(state.world()));
  }
  res.status = 404;
}

void serveTestServer(const httplib::Request& req, httplib::Response& res, Reader reader) {
  // The back-reference demands equal sides: random350x350.jpg matches, random350x500.jpg does not.
  // Static, so the expression is compiled once.
  static const std::regex kImage(R"(/speedtest/random(\d+)x\1\.jpg)");
  std::smatch match;
  if (req.path == "/speedtest/latency.txt") return res.set_content("test=test", "text/plain");
  if (req.path == "/speedtest/upload.php" && reader != nullptr) {
    return res.set_content(fmt::format("size={}", CountBody(*reader)), "text/plain");
  }
  if (std::regex_match(req.path, match, kImage)) {
    // Five digits always fit an int, so stoi cannot overflow. A longer number such as 1000000 is
    // cut to 10000, still over the limit, and ends in the 404 below.
    const int side = std::stoi(match[1].str().substr(0, 5));
    if (side > 0 && side <= kLargestImage) return serveImage(static_cast<std::size_t>(side), res);
  }
  res.status = 404;
}

}  // namespace

// Applies the scenario to both kinds of host before choosing between them. Failing answers 500 at
// once; slow holds the request's worker thread for the delay, then answers as usual, so each
// request of a test pays the delay anew.
void ServeOokla(WorldState& state, const Host& host, const httplib::Request& req, httplib::Response& res,
                Reader reader) {
  const Scenario& scenario = state.scenario();
  if (scenario.Ookla == PublicSpeedtest::Failing) {
    res.status = 500;
    return;
  }
  if (scenario.Ookla == PublicSpeedtest::Slow) std::this_thread::sleep_for(scenario.SlowDelay);
  if (host.Kind == Role::OoklaControl) return serveControl(state, req, res);
  serveTestServer(req, res, reader);
}

}  // namespace quorvane::world
