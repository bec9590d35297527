// systemd-resolved's resolver list as the bus delivers it: the input's first line is the D-Bus
// signature of the property's value and the rest gives its contents (numbers in their bytes,
// texts and byte arrays after a length byte, containers after a count byte, a variant's
// signature after a length byte). The message is read as the property-get answer is read, and
// its value turned into the resolver list. The value keeps its signature; only an a(iiay) value
// gives servers, one per entry with a 4- or 16-byte address, each in the text form of exactly
// that address, which a lookup can then ask.

#include <arpa/inet.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "nethealth/local_facts_internal.hpp"
#include "platform/dbus/dbus_internal.hpp"
#include "platform/dns/dns_internal.hpp"

namespace fz = quorvane::fuzz;

namespace {

constexpr std::size_t kMaxSignature = 255;  // the bus's own limit
constexpr int kMaxValues = 4096;

// The length of the complete type the signature starts with; 0 when it starts with none.
std::size_t completeTypeLength(std::string_view signature, int depth = 0) {
  if (signature.empty() || depth > 64) return 0;
  const char open = signature[0];
  if (open == 'a') {
    const std::size_t element = completeTypeLength(signature.substr(1), depth + 1);
    return element == 0 ? 0 : 1 + element;
  }
  if (open != '(' && open != '{') return 1;
  const char close = open == '(' ? ')' : '}';
  std::size_t at = 1;
  while (at < signature.size() && signature[at] != close) {
    const std::size_t member = completeTypeLength(signature.substr(at), depth + 1);
    if (member == 0) return 0;
    at += member;
  }
  return at < signature.size() ? at + 1 : 0;
}

// Appends values of the given types to a message, taking their contents from the input.
class MessageWriter {
 public:
  MessageWriter(sd_bus_message* message, std::string_view bytes) : message_(message), bytes_(bytes) {}

  // One complete type; false when the bus refuses it (or the input makes too many values).
  bool Append(std::string_view type, int depth = 0) {
    if (++values_ > kMaxValues || depth > 64) return false;
    const char kind = type[0];
    switch (kind) {
      case 'y':
        return basic<std::uint8_t>(kind);
      case 'b': {
        const int value = take<std::uint8_t>() & 1;
        return sd_bus_message_append_basic(message_, kind, &value) >= 0;
      }
      case 'n':
        return basic<std::int16_t>(kind);
      case 'q':
        return basic<std::uint16_t>(kind);
      case 'i':
        return basic<std::int32_t>(kind);
      case 'u':
        return basic<std::uint32_t>(kind);
      case 'x':
        return basic<std::int64_t>(kind);
      case 't':
        return basic<std::uint64_t>(kind);
      case 'd':
        return basic<double>(kind);
      case 's':
      case 'o':
      case 'g':
        return sd_bus_message_append_basic(message_, kind, text().c_str()) >= 0;
      case 'a':
        return array(type.substr(1), depth);
      case '(':
      case '{':
        return members(kind == '(' ? 'r' : 'e', type.substr(1, type.size() - 2), depth);
      case 'v': {
        const std::string inner = text();
        if (inner.empty() || completeTypeLength(inner) != inner.size()) return false;
        return sd_bus_message_open_container(message_, 'v', inner.c_str()) >= 0 && Append(inner, depth + 1) &&
               sd_bus_message_close_container(message_) >= 0;
      }
      default:
        return false;  // file descriptors cannot be put in a message of this process
    }
  }

 private:
  template <typename T>
  T take() {
    std::array<char, sizeof(T)> raw{};
    const std::size_t n = std::min(raw.size(), bytes_.size());
    std::copy_n(bytes_.begin(), n, raw.begin());
    bytes_.remove_prefix(n);
    T value;
    std::memcpy(&value, raw.data(), sizeof value);
    return value;
  }

  template <typename T>
  bool basic(char kind) {
    const T value = take<T>();
    return sd_bus_message_append_basic(message_, kind, &value) >= 0;
  }

  // A length byte, then that many bytes.
  std::string text() {
    const std::size_t length = std::min<std::size_t>(take<std::uint8_t>(), bytes_.size());
    std::string value(bytes_.substr(0, length));
    bytes_.remove_prefix(length);
    return value;
  }

  bool array(std::string_view element, int depth) {
    if (element == "y") {
      const std::string bytes = text();
      return sd_bus_message_append_array(message_, 'y', bytes.data(), bytes.size()) >= 0;
    }
    const std::size_t count = take<std::uint8_t>() % 8;
    if (sd_bus_message_open_container(message_, 'a', std::string(element).c_str()) < 0) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!Append(element, depth + 1)) return false;
    }
    return sd_bus_message_close_container(message_) >= 0;
  }

  bool members(char container, std::string_view inner, int depth) {
    if (sd_bus_message_open_container(message_, container, std::string(inner).c_str()) < 0) return false;
    while (!inner.empty()) {
      const std::size_t length = completeTypeLength(inner);
      if (length == 0 || !Append(inner.substr(0, length), depth + 1)) return false;
      inner.remove_prefix(length);
    }
    return sd_bus_message_close_container(message_) >= 0;
  }

  sd_bus_message* message_;
  std::string_view bytes_;
  int values_ = 0;
};

// A connection that is never used to send: the bus makes messages only for a connection.
sd_bus* messageFactory() {
  static sd_bus* bus = [] {
    int ends[2];
    sd_bus* made = nullptr;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0 || sd_bus_new(&made) < 0 ||
        sd_bus_set_fd(made, ends[0], ends[0]) < 0 || sd_bus_start(made) < 0) {
      std::abort();
    }
    return made;
  }();
  return bus;
}

// The message of the property-get answer: one variant holding a value of the signature.
sd_bus_message* answerHolding(std::string_view signature, std::string_view contents) {
  sd_bus_message* message = nullptr;
  if (sd_bus_message_new_signal(messageFactory(), &message, "/org/freedesktop/resolve1",
                                "org.freedesktop.DBus.Properties", "Get") < 0) {
    std::abort();
  }
  const std::string type(signature);
  MessageWriter writer(message, contents);
  if (sd_bus_message_open_container(message, 'v', type.c_str()) < 0 || !writer.Append(type) ||
      sd_bus_message_close_container(message) < 0 || sd_bus_message_seal(message, 1, 0) < 0 ||
      sd_bus_message_rewind(message, 1) < 0) {
    sd_bus_message_unref(message);
    return nullptr;
  }
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [signature, contents] = fz::SplitAtLineFeed(fz::AsText(data, size));
  if (signature.empty() || signature.size() > kMaxSignature || completeTypeLength(signature) != signature.size()) {
    return 0;
  }
  sd_bus_message* answer = answerHolding(signature, contents);
  if (answer == nullptr) return 0;
  auto [value, readErr] = quorvane::platform::dbus::readPropertyValue(answer);
  sd_bus_message_unref(answer);
  fz::Require(!readErr, "a well-formed answer does not read: " + readErr.Message());
  fz::Require(value.Type == signature, "the value read has the signature " + value.Type);

  const auto [servers, err] = quorvane::nethealth::resolvedServersFrom(value);
  fz::Require(signature == "a(iiay)" || err, "servers from a value of another signature");
  fz::Require(!err == !servers.empty(), "an empty list without an error, or servers with one");
  if (err) return 0;
  // The entries whose address has the length of one, in order, give the servers.
  std::size_t next = 0;
  for (const auto& entry : value.Items) {
    const std::vector<std::uint8_t>& address = entry.Items.at(2).Bytes;
    if (address.size() != 4 && address.size() != 16) continue;
    fz::Require(next < servers.size(), "an address left out");
    const std::string& server = servers[next++];
    std::array<std::uint8_t, 16> read{};
    fz::Require(::inet_pton(address.size() == 4 ? AF_INET : AF_INET6, server.c_str(), read.data()) == 1 &&
                    std::equal(address.begin(), address.end(), read.begin()),
                "the text " + server + " names another address");
    quorvane::platform::dns::ServerAddress asked;
    fz::Require(quorvane::platform::dns::parseServer(server, asked), "a lookup cannot ask " + server);
  }
  fz::Require(next == servers.size(), "a server from no address");
  return 0;
}
