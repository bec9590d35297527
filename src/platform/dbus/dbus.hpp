#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

typedef struct sd_bus sd_bus;

namespace quorvane::platform::dbus {

// A D-Bus value decoded generically, so that callers can check its shape before using it.
struct Value {
  std::string Type;                 // its D-Bus signature: "i", "ay", "(iiay)", "a(iiay)", "s"...
  std::int64_t Integer = 0;         // booleans and integer kinds (a "t" above INT64_MAX wraps)
  double Real = 0;                  // "d"
  std::string Text;                 // "s", "o", "g"
  std::vector<std::uint8_t> Bytes;  // "ay"
  std::vector<Value> Items;         // other arrays: the elements; structs and dict entries: the
                                    // members; a variant: its one value
};

// A connection to a message bus, closed when the object goes away.
class Connection {
 public:
  // The system bus: DBUS_SYSTEM_BUS_ADDRESS when set, else the standard socket.
  static common::Result<std::unique_ptr<Connection>> OpenSystem();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // One property of one object of one service, through the standard property-get call.
  common::Result<Value> ReadProperty(const std::string& service, const std::string& object,
                                     const std::string& interface, const std::string& property);

 private:
  explicit Connection(sd_bus* bus) : bus_(bus) {}
  sd_bus* bus_;
};

}  // namespace quorvane::platform::dbus
