#include "exchanges/hostile_peers.hpp"

#include <zlib.h>

#include <fmt/format.h>

namespace quorvane::hostile {

namespace {

using namespace std::chrono_literals;
using testing::ScriptEnd;

// A gzip body of 64 MiB of blanks, made a piece at a time so that making it costs no memory.
std::string gzipBomb() {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string blanks(1 << 20, ' ');
  std::string out;
  char buffer[1 << 16];
  for (int piece = 0; piece < 64; ++piece) {
    const int flush = piece == 63 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = reinterpret_cast<Bytef*>(blanks.data());
    stream.avail_in = static_cast<uInt>(blanks.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

// An answer of 200 with the body, closing the connection after it.
std::string okWithBody(const std::string& body) {
  return fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      body.size(), body);
}

// The good answer with a status page of 5,000 nested unhealthy services: 130 KB, yet as deep as
// the reader allows.
std::string deepStatusPage() {
  std::string groups;
  for (int level = 0; level < 5'000; ++level) groups += R"({"name":"n","children":[)";
  for (int level = 0; level < 5'000; ++level) groups += "]}";
  std::string body = kGoodJSON;
  body.pop_back();
  return body + R"(,"groups":[)" + groups + "]}";
}

// A megabyte of empty objects: three times the values any reader takes, each costing it a
// hundred times its three bytes.
std::string emptyObjects() {
  std::string body = R"({"global_state":"degraded","groups":[{})";
  while (body.size() < (1 << 20) - 16) body += ",{}";
  return body + "]}";
}

// The good answer with every text full of terminal commands, in JSON escapes: a screen clear,
// colours, a carriage return, a bell, a NUL and a C1 control sequence introducer.
constexpr const char* kCommandsInJSON =
    R"({"global_state":"\u001b[2Joperational\r","latest_client_version":"2.0.0\u001b[31m",)"
    R"("detected_ip":"10.0.0.9\u0007","success":true,"message":"\u001b[2J\u0000ok\u009b",)"
    R"("groups":[{"name":"\u001b[2JRede\r","status":"high\u0007"}]})";

// A refusal whose reason and body hold the same commands as raw bytes.
std::string commandsInARefusal() {
  const std::string body = std::string(
      "\x1b[2J\x07"
      "busy\r\0\xC2\x9B",
      12);
  return fmt::format("HTTP/1.1 503 \x1b[2JBusy\x07\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}", body.size(),
                     body);
}

}  // namespace

std::vector<Peer> hostilePeers() {
  const std::string bomb = gzipBomb();
  return {
      {"status line then stall", {{0ms, "HTTP/1.1 200 OK\r\n"}}, ScriptEnd::Hold},
      {"headers then stall", {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"}}, ScriptEnd::Hold},
      {"endless body",
       {{0ms, "HTTP/1.1 200 OK\r\n\r\n{\"a\":["}, {0ms, "\"xxxxxxxxxxxxxxxx\","}},
       ScriptEnd::RepeatLast},
      {"gzip bomb",
       {{0ms,
         fmt::format("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                     bomb.size())},
        {0ms, bomb}},
       ScriptEnd::Hold},
      {"valid JSON then endless data",
       {{0ms, std::string("HTTP/1.1 200 OK\r\n\r\n") + kGoodJSON}, {0ms, "more data "}},
       ScriptEnd::RepeatLast},
      {"slow body on a 503",
       {{0ms, "HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\n"}, {1500ms, "busy"}},
       ScriptEnd::Hold},
      {"Content-Length longer than the body",
       {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"global_state\":\"op"}},
       ScriptEnd::Close},
      {"accepts and never answers", {}, ScriptEnd::Hold},
      {"status page 5,000 levels deep", {{0ms, okWithBody(deepStatusPage())}}, ScriptEnd::Hold},
      {"a megabyte of empty objects", {{0ms, okWithBody(emptyObjects())}}, ScriptEnd::Hold},
      {"terminal commands in JSON texts", {{0ms, okWithBody(kCommandsInJSON)}}, ScriptEnd::Hold},
      {"terminal commands in a refusal", {{0ms, commandsInARefusal()}}, ScriptEnd::Hold},
  };
}

std::string withoutSlash(std::string url) {
  if (url.ends_with('/')) url.pop_back();
  return url;
}

}  // namespace quorvane::hostile
