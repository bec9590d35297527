/*
 * Puts one server on each of the ports 80, 8080 and 443 and hands their GET and POST requests,
 * whatever the path, to Dispatch with the one shared WorldState. Bind configures and binds the
 * servers, Start gives each a thread that accepts connections, and Stop ends them and joins those
 * threads. Requests run on each server's own pool, so the state is reached from many threads at
 * once and must outlive the servers.
 */
#include "world_server/listeners.hpp"

#include "common/errorf.hpp"
#include "listen_backlog/listen_backlog.hpp"
#include "world_server/parties.hpp"
#include "world_server/prompt_servers.hpp"

namespace quorvane::world {
namespace {

constexpr int kHTTPPort = 80;
constexpr int kHTTPSPort = 443;
constexpr int kPublicSpeedtestPort = 8080;
// The quick check opens two dozen connections at once and keep-alive holds a thread each.
constexpr std::size_t kThreads = 64;
constexpr std::size_t kKeepAliveRequests = 10000;

void route(httplib::Server& server, WorldState& state) {
  server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server.set_keep_alive_max_count(kKeepAliveRequests);
  // Like a production server: an answer's headers and body leave at once instead of the body
  // waiting for the peer's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  server.set_read_timeout(30, 0);
  server.set_write_timeout(30, 0);
  // Upload tests send bodies of any size; a limit here would have the library refuse the larger
  // ones.
  server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  // The null reader is how the parties tell a GET from a POST.
  server.Get(".*",
             [&state](const httplib::Request& req, httplib::Response& res) { Dispatch(state, req, res, nullptr); });
  // Taking a ContentReader leaves the body unread, so the party chooses whether to collect it or
  // just count it.
  server.Post(".*", [&state](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) { Dispatch(state, req, res, &reader); });
  server.set_logger(
      [&state](const httplib::Request& req, const httplib::Response& res) { state.logRequest(req, res); });
}

}  // namespace

Listeners::~Listeners() { Stop(); }

// Owns the server from the start: one that fails is destroyed on return, and only bound ones reach
// servers_. The backlog is widened after binding, since it looks for a socket already listening on
// the port.
common::Error Listeners::bindOne(std::unique_ptr<httplib::Server> server, int port) {
  if (!server->is_valid()) return common::Errorf("servidor da porta %d inválido (certificado?)", port);
  route(*server, state_);
  if (!server->bind_to_port("0.0.0.0", port)) return common::Errorf("não foi possível usar a porta %d", port);
  testing::WidenListenBacklog(port);
  servers_.push_back(std::move(server));
  return {};
}

common::Error Listeners::Bind(const std::string& certFile, const std::string& keyFile) {
  if (auto err = bindOne(std::make_unique<PromptServer>(), kHTTPPort); err) return err;
  if (auto err = bindOne(std::make_unique<PromptServer>(), kPublicSpeedtestPort); err) return err;
  return bindOne(std::make_unique<PromptServer>(certFile, keyFile), kHTTPSPort);
}

// The threads hold plain pointers, which stay valid because servers_ keeps the servers until after
// Stop has joined the threads.
void Listeners::Start() {
  for (auto& server : servers_) threads_.emplace_back([s = server.get()] { s->listen_after_bind(); });
}

void Listeners::Stop() {
  for (auto& server : servers_) server->stop();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

}  // namespace quorvane::world
