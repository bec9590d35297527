#include "world_server/parties.hpp"

namespace quorvane::world {

void Dispatch(WorldState& state, const httplib::Request& req, httplib::Response& res, Reader reader) {
  const Host* host = FindHost(state.world(), RequestHost(req));
  if (host == nullptr) {
    res.status = 421;  // misdirected: no such party in this world
    return;
  }
  if (const std::string& portal = state.scenario().PortalURL; !portal.empty()) {
    // A captive portal stands before every party: each request is sent to its login page.
    res.set_redirect(portal, 302);
    res.set_content("<html><body><a href=\"" + portal + "\">Entrar</a></body></html>\n", "text/html; charset=utf-8");
    return;
  }
  switch (host->Kind) {
    case Role::Central:
      return ServeCentral(state, req, res, reader);
    case Role::Speedtest:
      return ServeSpeedtest(state, req, res, reader);
    case Role::StatusPage:
      return ServeStatusPage(state, req, res);
    case Role::WebService:
      return ServeWebService(state, req, res);
    case Role::OoklaControl:
    case Role::OoklaTest:
      return ServeOokla(state, *host, req, res, reader);
  }
}

}  // namespace quorvane::world
