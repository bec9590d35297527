// The status page: the monitoring's service tree, in the shape of each scenario.

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "world_server/parties.hpp"

namespace quorvane::world {
namespace {

using nlohmann::json;

// A leaf has no "children" key at all, since the default null is left out instead of being written
// as null.
json node(const std::string& name, const std::string& status, json children = nullptr) {
  json n = {{"name", name}, {"status", status}};
  if (!children.is_null()) n["children"] = std::move(children);
  return n;
}

// The text takes 20 characters and a terminator, so it fits the 32-byte buffer.
std::string utcNow() {
  std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

// Healthy statuses are written in every form the monitoring uses ("operational", "OK", "Normal").
json tree(StatusPageState state) {
  // Degraded changes the global state and the Firewall node only, while its parent group stays
  // "Normal". An outage marks both a group and one of its children as "disaster".
  const bool degraded = state == StatusPageState::Degraded;
  const bool outage = state == StatusPageState::Outage || state == StatusPageState::Endless;
  std::string global = "operational";
  if (degraded) global = "degraded";
  if (outage) global = "outage";
  // Name and value pairs in braces become a JSON object, while a braced list of nodes becomes an
  // array because its elements are objects.
  return {{"last_updated", utcNow()},
          {"global_state", global},
          {"groups",
           {node("Rede Estadual", "Normal",
                 {node("Link Internet", "operational"), node("Firewall", degraded ? "high" : "operational")}),
            node("Portal de Sistemas", outage ? "disaster" : "operational",
                 {node("Processo Eletrônico", outage ? "disaster" : "OK"), node("Transparência", "OK")}),
            node("Servidor Central", "OK")}}};
}

}  // namespace

// The path is checked first, so another path gets 404 even while the page is down.
void ServeStatusPage(WorldState& state, const httplib::Request& req, httplib::Response& res) {
  if (req.path != state.world().StatusPath) {
    res.status = 404;
    return;
  }
  // Unreachable has no branch here: FormatPlan withholds the host's address in that state.
  if (state.scenario().StatusPage == StatusPageState::Down) {
    res.status = 503;
    res.set_content("Service Unavailable\n", "text/plain");
    return;
  }
  if (state.scenario().StatusPage == StatusPageState::Endless) {
    // The page, then blanks for as long as the client reads them.
    res.set_chunked_content_provider("application/json", [page = tree(StatusPageState::Endless).dump()](
                                                             std::size_t offset, httplib::DataSink& sink) {
      // The offset is 0 only on the first call, so the page goes out once. JSON allows trailing
      // blanks, so the body stays well formed while it never finishes, and the stream stops only
      // when a write fails.
      static const std::string kBlanks(16 << 10, ' ');
      return offset == 0 ? sink.write(page.data(), page.size()) : sink.write(kBlanks.data(), kBlanks.size());
    });
    return;
  }
  SetJSON(res, 200, tree(state.scenario().StatusPage).dump());
}

}  // namespace quorvane::world
