// The company's speed-test server, reached through the internet and through the state network.

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "world_server/parties.hpp"

namespace quorvane::world {
namespace {

// A download streams until the client stops reading, and never longer than this.
constexpr std::chrono::seconds kLongestDownload{120};
constexpr std::size_t kChunkSize = 64 * 1024;

// Answers 429 while the scenario's allowance for this kind of request on this host lasts.
bool answeredBusy(WorldState& state, const httplib::Request& req, const std::string& kind, httplib::Response& res) {
  // The key joins host and kind, as in "host.example download", so refused downloads do not use up
  // the allowance for uploads.
  if (!state.takeBusyTurn(RequestHost(req) + " " + kind)) return false;
  SetJSON(res, 429, R"({"error":"too many requests"})");
  return true;
}

// httplib calls the provider after this function has returned, so the lambda keeps its own
// deadline and a shared hold on the chunk.
void streamDownload(httplib::Response& res) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestDownload;
  auto chunk = std::make_shared<std::string>(kChunkSize, '\0');
  // Stores the low byte of i * 7919: 0, 239, 222 for the first three. The pattern repeats every
  // 256 bytes.
  for (std::size_t i = 0; i < chunk->size(); ++i) (*chunk)[i] = static_cast<char>((i * 7919) & 0xff);
  res.set_chunked_content_provider("application/octet-stream", [deadline, chunk](std::size_t, httplib::DataSink& sink) {
    // The deadline is tested between chunks, and done() then ends the body properly. Before that,
    // a failed write, as when the client has left, stops the stream.
    if (std::chrono::steady_clock::now() >= deadline) {
      sink.done();
      return true;
    }
    return sink.write(chunk->data(), chunk->size());
  });
}

}  // namespace

void ServeSpeedtest(WorldState& state, const httplib::Request& req, httplib::Response& res, Reader reader) {
  if (req.path == "/api/v1/whatsmyip") {
    if (answeredBusy(state, req, "whatsmyip", res)) return;
    return SetJSON(res, 200,
                   nlohmann::json{{"detected_ip", req.remote_addr},
                                  {"x_forwarded_for", req.get_header_value("X-Forwarded-For")},
                                  {"x_real_ip", req.get_header_value("X-Real-IP")}}
                       .dump());
  }
  if (req.path == "/api/v1/speedtest") {
    const std::string phase = req.get_param_value("phase");
    if (phase == "download") {
      if (!answeredBusy(state, req, "download", res)) streamDownload(res);
      return;
    }
    // An upload phase sent without a body reader, such as by GET, falls through to the 400 below.
    if (phase == "upload" && reader != nullptr) {
      // The refusal comes before CountBody, so a busy answer does not wait for the upload to be
      // read.
      if (answeredBusy(state, req, "upload", res)) return;
      return SetJSON(res, 200, nlohmann::json{{"received_bytes", CountBody(*reader)}}.dump());
    }
    // Only ping is delayed, and the sleep holds the thread that serves this connection.
    if (phase == "ping") std::this_thread::sleep_for(state.scenario().PingDelay);
    if (phase == "start" || phase == "ping" || phase == "end") {
      return SetJSON(res, 200, nlohmann::json{{"phase", phase}, {"status", "ok"}}.dump());
    }
    // A missing phase reads as an empty string and ends here as well.
    return SetJSON(res, 400, R"({"error":"fase desconhecida"})");
  }
  if (req.path == "/" || req.path.empty()) return res.set_content("Velocímetro\n", "text/plain; charset=utf-8");
  res.status = 404;
}

}  // namespace quorvane::world
