// The system's resolvers from /etc/resolv.conf, each then read as a lookup reads the server it
// is given ("10.1.1.2", "2001:db8::1", "fe80::1%eth0" with an interface's name or index as the
// zone). A server is one word; a server the lookup takes is exactly the address it asks: the
// whole text names it (nothing after a NUL byte goes unread), and a zone it names is an
// interface.

#include <arpa/inet.h>

#include <string>

#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "nethealth/local_facts_internal.hpp"
#include "platform/dns/dns_internal.hpp"

namespace fz = quorvane::fuzz;

namespace {

void requireAskedAsNamed(const std::string& server) {
  quorvane::platform::dns::ServerAddress asked;
  if (!quorvane::platform::dns::parseServer(server, asked)) return;
  fz::Require(server.find('\0') == std::string::npos, "a server read up to a NUL byte: " + server);
  const ares_addr_port_node& node = asked.node;
  if (node.family == AF_INET) {
    char text[INET_ADDRSTRLEN] = {};
    fz::Require(::inet_ntop(AF_INET, &node.addr.addr4, text, sizeof text) != nullptr && server == text,
                "the server " + server + " is asked as " + text);
    return;
  }
  fz::Require(node.family == AF_INET6, "a server of no family: " + server);
  fz::Require((server.find('%') != std::string::npos) == (asked.scope != 0), "a zone lost or made up: " + server);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& scratch = fz::ScratchDirectory::Get();
  scratch.Write("resolv.conf", fz::AsText(data, size));
  const auto [servers, err] = quorvane::nethealth::readResolvConfFrom(scratch.Path() / "resolv.conf");
  for (const std::string& server : servers) {
    fz::Require(!server.empty() && server.find_first_of(" \t\n\v\f\r") == std::string::npos,
                "a server of more than one word: " + server);
    requireAskedAsNamed(server);
  }
  return 0;
}
