// A stand-in for systemd-resolved on a private bus: claims org.freedesktop.resolve1 on the system
// bus it is pointed at (DBUS_SYSTEM_BUS_ADDRESS) and publishes the read-only property
// org.freedesktop.resolve1.Manager.DNS of /org/freedesktop/resolve1 with the entries given:
//
//   fake_resolved [--wrong-type] IFINDEX:ADDRESS...     e.g. 0:10.1.1.2 3:8.8.8.8 0:2001:db8::1
//
// --wrong-type publishes the addresses as a list of texts ("as") instead of "a(iiay)", to exercise
// the client's shape check. Prints "ready" once the name is owned; runs until it is killed.
#include <arpa/inet.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
  int ifindex = 0;
  int family = AF_INET;
  unsigned char address[16] = {};
  std::size_t size = 0;
  std::string text;
};

std::vector<Entry> entries;
bool wrongType = false;

bool parseEntry(const std::string& arg, Entry& entry) {
  const auto colon = arg.find(':');
  if (colon == std::string::npos) return false;
  try {
    entry.ifindex = std::stoi(arg.substr(0, colon));
  } catch (const std::exception&) {
    return false;
  }
  entry.text = arg.substr(colon + 1);
  if (inet_pton(AF_INET, entry.text.c_str(), entry.address) == 1) {
    entry.family = AF_INET;
    entry.size = 4;
    return true;
  }
  if (inet_pton(AF_INET6, entry.text.c_str(), entry.address) == 1) {
    entry.family = AF_INET6;
    entry.size = 16;
    return true;
  }
  return false;
}

int getDNS(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
  int r = sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, wrongType ? "s" : "(iiay)");
  for (const Entry& entry : entries) {
    if (r < 0) return r;
    if (wrongType) {
      r = sd_bus_message_append(reply, "s", entry.text.c_str());
      continue;
    }
    if ((r = sd_bus_message_open_container(reply, SD_BUS_TYPE_STRUCT, "iiay")) < 0) return r;
    if ((r = sd_bus_message_append(reply, "ii", entry.ifindex, entry.family)) < 0) return r;
    if ((r = sd_bus_message_append_array(reply, 'y', entry.address, entry.size)) < 0) return r;
    r = sd_bus_message_close_container(reply);
  }
  return r < 0 ? r : sd_bus_message_close_container(reply);
}

const sd_bus_vtable kManagerVTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("DNS", "a(iiay)", getDNS, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kWrongTypeVTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("DNS", "as", getDNS, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

int fail(const char* what, int r) {
  std::fprintf(stderr, "fake_resolved: %s: %s\n", what, std::strerror(-r));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    Entry entry;
    if (arg == "--wrong-type") {
      wrongType = true;
    } else if (parseEntry(arg, entry)) {
      entries.push_back(entry);
    } else {
      std::fprintf(stderr, "fake_resolved: not IFINDEX:ADDRESS: %s\n", argv[i]);
      return 2;
    }
  }

  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0) return fail("connect", r);
  r = sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/resolve1", "org.freedesktop.resolve1.Manager",
                               wrongType ? kWrongTypeVTable : kManagerVTable, nullptr);
  if (r < 0) return fail("publish", r);
  r = sd_bus_request_name(bus, "org.freedesktop.resolve1", 0);
  if (r < 0) return fail("own name", r);
  std::printf("ready\n");
  std::fflush(stdout);

  for (;;) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) return fail("process", r);
    if (r > 0) continue;
    r = sd_bus_wait(bus, UINT64_MAX);
    if (r < 0) return fail("wait", r);
  }
}
