#pragma once

#include <httplib.h>

#include "world_server/world_state.hpp"

namespace quorvane::world {

// Each outside party answers one request addressed to it. `reader` is the request body
// of a POST (nullptr for GET and HEAD); a party reads it only when it wants it.
using Reader = const httplib::ContentReader*;

void ServeCentral(WorldState& state, const httplib::Request& req, httplib::Response& res, Reader reader);
void ServeSpeedtest(WorldState& state, const httplib::Request& req, httplib::Response& res, Reader reader);
void ServeStatusPage(WorldState& state, const httplib::Request& req, httplib::Response& res);
void ServeWebService(WorldState& state, const httplib::Request& req, httplib::Response& res);
void ServeOokla(WorldState& state, const Host& host, const httplib::Request& req, httplib::Response& res,
                Reader reader);

// Routes a request to the party that owns its Host.
void Dispatch(WorldState& state, const httplib::Request& req, httplib::Response& res, Reader reader);

}  // namespace quorvane::world
