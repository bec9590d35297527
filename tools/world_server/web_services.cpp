// The catalogue's web services: portals, public sites, SOAP descriptions and health endpoints.

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "world_server/parties.hpp"

namespace quorvane::world {
namespace {

constexpr const char* kActuatorSuffix = "/actuator/health";
constexpr const char* kActuatorUp = R"({"status":"UP","groups":["liveness","readiness"]})";
constexpr const char* kActuatorDown = R"({"status":"DOWN"})";
constexpr const char* kAlive = R"({"status":"alive"})";
constexpr std::chrono::seconds kStallLimit{20};  // beyond the quick check's 15 s limit

// The host fills both the title and the heading, so a page shows which name it was served for.
std::string page(const std::string& host, const std::string& content) {
  return fmt::format(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{0}</title></head>"
      "<body><h1>{0}</h1>{1}</body></html>\n",
      host, content);
}

}  // namespace

void ServeWebService(WorldState& state, const httplib::Request& req, httplib::Response& res) {
  const std::string host = RequestHost(req);
  // The services' faults are the company's: the internet's reference sites keep answering well.
  const Host* served = FindHost(state.world(), host);
  // A host missing from the world counts as healthy, as do those outside the company's domains.
  // Refusing needs no branch below, because the network plan resets those connections.
  const ServiceHealth health = served != nullptr && served->Company ? state.scenario().Services : ServiceHealth::Ok;
  // A slow service sleeps and then goes on to the ordinary answers below.
  if (health == ServiceHealth::Slow) std::this_thread::sleep_for(state.scenario().SlowDelay);
  if (health == ServiceHealth::Stalled) {
    // Good headers, then nothing until the client gives up or the stall ends.
    res.set_chunked_content_provider("text/html; charset=utf-8", [](std::size_t, httplib::DataSink& sink) {
      const auto until = std::chrono::steady_clock::now() + kStallLimit;
      // Checks about every 100 ms whether the client is still there, so that a stall does not hold
      // the thread for the full 20 s after it leaves. Returning false then aborts the answer,
      // leaving the chunked body without its closing chunk.
      while (sink.is_writable() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return false;
    });
    return;
  }
  const bool failing = health == ServiceHealth::Failing;

  // Matches the suffix under any prefix, such as "/app/actuator/health". It must precede the
  // general failure branch, or a failing service would answer its health check with HTML instead
  // of the DOWN JSON.
  if (req.path.ends_with(kActuatorSuffix))
    return SetJSON(res, failing ? 503 : 200, failing ? kActuatorDown : kActuatorUp);
  if (failing) {
    res.status = 503;
    res.set_content(page(host, "<p>Serviço indisponível</p>"), "text/html; charset=utf-8");
    return;
  }
  // Placed after the failure branch, so a failing service answers 503 here and never says it is
  // alive.
  if (req.path == "/healthz") return SetJSON(res, 200, kAlive);
  if (req.path == state.world().LoginPagePath) {
    return res.set_content(page(host,
                                "<form><input name=\"cpf\"><input name=\"senha\" type=\"password\"></form>"
                                "<a href=\"recuperar\">Esqueci a senha</a>"),
                           "text/html; charset=utf-8");
  }
  // The parameter's presence is enough, so a bare "?wsdl" matches.
  if (req.has_param("wsdl")) {
    return res.set_content(
        "<?xml version=\"1.0\"?><definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" name=\"" + host + "\"/>",
        "text/xml");
  }
  res.set_content(page(host, "<p>Bem-vindo</p>"), "text/html; charset=utf-8");
}

}  // namespace quorvane::world
