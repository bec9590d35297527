/*
 * Finds the DNS servers this machine uses. systemd-resolved is asked first over D-Bus, and the
 * resolv.conf file is read only when that yields nothing. Both sources treat an empty list as an
 * error, so a successful result holds at least one server.
 */
#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/errorf.hpp"
#include "common/text.hpp"
#include "nethealth/local_facts_internal.hpp"
#include "platform/dbus/dbus.hpp"

namespace quorvane::nethealth {
namespace {

// systemd-resolved's resolver list: (interface index, address family, address bytes) entries.
constexpr const char* kResolvedDNSType = "a(iiay)";

// "10.1.1.2" or "2001:db8::1"; empty for a byte count that is no IP address.
std::string addressText(const std::vector<std::uint8_t>& bytes) {
  // INET6_ADDRSTRLEN leaves room for the longest IPv6 text and its terminator, so the buffer
  // serves both families.
  char text[INET6_ADDRSTRLEN] = {};
  if (bytes.size() == 4) return inet_ntop(AF_INET, bytes.data(), text, sizeof text) ? text : "";
  if (bytes.size() == 16) return inet_ntop(AF_INET6, bytes.data(), text, sizeof text) ? text : "";
  return "";
}

}  // namespace

common::Result<std::vector<std::string>> getSystemdResolvedDNS() {
  auto [bus, connectErr] = platform::dbus::Connection::OpenSystem();
  if (connectErr) return {{}, common::Wrap(connectErr, "falha ao conectar ao D-Bus system bus")};
  auto [value, err] = bus->ReadProperty("org.freedesktop.resolve1", "/org/freedesktop/resolve1",
                                        "org.freedesktop.resolve1.Manager", "DNS");
  if (err) return {{}, common::Wrap(err, "falha ao obter a propriedade DNS do systemd-resolved")};
  return resolvedServersFrom(value);
}

common::Result<std::vector<std::string>> resolvedServersFrom(const platform::dbus::Value& value) {
  // This check must come before the loop: the signature guarantees that each entry has three
  // fields with the byte array last, which makes the access to Items[2] valid.
  if (value.Type != kResolvedDNSType) return {{}, common::Error("tipo inesperado para a propriedade DNS")};
  common::Result<std::vector<std::string>> outcome;
  for (const platform::dbus::Value& entry : value.Items) {
    // Every interface index counts, global (0) and per-link alike; duplicates stay.
    if (std::string address = addressText(entry.Items[2].Bytes); !address.empty()) {
      outcome.Value.push_back(std::move(address));
    }
  }
  // Also reached when the property had entries but none of them held 4 or 16 address bytes.
  if (outcome.Value.empty()) return {{}, common::Error("nenhum servidor DNS retornado pelo D-Bus")};
  return outcome;
}

common::Result<std::vector<std::string>> readResolvConfFrom(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) {
    return {{}, common::Errorf("falha ao abrir /etc/resolv.conf: open %s: %s", path.string(), std::strerror(errno))};
  }
  common::Result<std::vector<std::string>> outcome;
  std::string line;
  while (std::getline(file, line)) {
    const std::string_view trimmed = common::TrimSpace(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (!trimmed.starts_with("nameserver")) continue;
    std::istringstream words{std::string(trimmed)};
    std::string keyword, server;
    if (words >> keyword >> server) outcome.Value.push_back(server);
  }
  // getline stops the loop both at the end of the file and on a read error; bad() tells them
  // apart, so a list cut short is not returned as complete.
  if (file.bad()) {
    return {{}, common::Errorf("erro ao ler /etc/resolv.conf: read %s: %s", path.string(), std::strerror(errno))};
  }
  if (outcome.Value.empty()) return {{}, common::Error("nenhum nameserver encontrado em /etc/resolv.conf")};
  return outcome;
}

common::Result<std::vector<std::string>> getDNSServersWith(const std::filesystem::path& resolvConf) {
  // A systemd-resolved failure is not worth reporting when resolv.conf answers.
  common::Result<std::vector<std::string>> resolved = getSystemdResolvedDNS();
  if (!resolved.Err && !resolved.Value.empty()) return resolved;
  // When both sources fail, the caller sees the file's error.
  return readResolvConfFrom(resolvConf);
}

common::Result<std::vector<std::string>> getDNSServers() { return getDNSServersWith(kResolvConfPath); }

}  // namespace quorvane::nethealth
