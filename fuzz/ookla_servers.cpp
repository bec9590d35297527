// The public speed-test service's server list, read as a run reads it: the client learns the
// user's position from the configuration document (its "lat,lon" is the input's first line),
// then fetches the list, which the HTTP client cuts at the end of its first JSON value. The
// servers come nearest first, each at a finite distance.

#include <cmath>
#include <string>

#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "loopback_server.hpp"
#include "platform/ookla/ookla.hpp"

namespace fz = quorvane::fuzz;
namespace ookla = quorvane::platform::ookla;

namespace {

// The text as an XML attribute value.
std::string attribute(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [position, list] = fz::SplitAtLineFeed(fz::AsText(data, size));
  const std::size_t comma = std::min(position.find(','), position.size());
  const std::string config = "<settings><client ip=\"200.1.2.3\" lat=\"" + attribute(position.substr(0, comma)) +
                             "\" lon=\"" + attribute(position.substr(std::min(comma + 1, position.size()))) +
                             "\" isp=\"Operadora\"/></settings>";
  fz::LoopbackServer& server = fz::LoopbackServer::Get();
  server.Serve([config, list = std::string(list)](std::string_view head) {
    if (head.find("/speedtest-config.php") != std::string_view::npos) return fz::Answer(200, "text/xml", config);
    return fz::Answer(200, "application/json", list);
  });
  ookla::Client client(ookla::Settings{.ControlURL = server.URL()});
  (void)client.FetchUserInfo();
  const auto [servers, err] = client.FetchServers();
  fz::Require(!err == !servers.empty(), "a list without servers, or servers with an error");
  for (std::size_t i = 0; i < servers.size(); ++i) {
    fz::Require(std::isfinite(servers[i].Distance), "a distance that is not a number: server " + servers[i].ID);
    fz::Require(i == 0 || servers[i - 1].Distance <= servers[i].Distance, "the servers are not nearest first");
  }
  return 0;
}
