/*
 * Reads one property of a system bus object and turns the answer into a tree of Value nodes.
 * ReadProperty makes the call, and readPropertyValue checks that the reply is a variant and hands
 * out what is inside it. The decoders call each other recursively and all advance the same read
 * position in the message, so each must consume exactly the element it was given. They pass
 * sd-bus's negative error codes upward, and these become readable errors only at the outer
 * functions.
 */
#include "platform/dbus/dbus.hpp"
#include "platform/dbus/dbus_internal.hpp"

#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

#include "common/errorf.hpp"

namespace quorvane::platform::dbus {
namespace {

// Five seconds, in the microseconds sd-bus expects.
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// sd-bus returns errno values negated, so the sign is turned back before the text is looked up.
common::Error decodeError(int code) { return common::Errorf("valor D-Bus ilegível: %s", std::strerror(-code)); }

int decode(sd_bus_message* message, char type, const char* contents, Value& out);

// Reads every element of the container the message is positioned in.
int decodeItems(sd_bus_message* message, Value& out) {
  for (;;) {
    char type = 0;
    const char* contents = nullptr;
    // Peeking does not move the read position; the decode call below does, and that is what brings
    // the loop to its end.
    int r = sd_bus_message_peek_type(message, &type, &contents);
    if (r <= 0) return r;  // 0: the container has ended
    Value item;
    if ((r = decode(message, type, contents, item)) < 0) return r;
    out.Items.push_back(std::move(item));
  }
}

int decodeContainer(sd_bus_message* message, char type, const char* contents, Value& out) {
  int r = 0;
  // Byte arrays are read in one piece into Bytes and leave Items empty. The data still belongs to
  // the message, hence the copy.
  if (type == SD_BUS_TYPE_ARRAY && std::strcmp(contents, "y") == 0) {
    const void* data = nullptr;
    size_t size = 0;
    if ((r = sd_bus_message_read_array(message, SD_BUS_TYPE_BYTE, &data, &size)) < 0) return r;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.Bytes.assign(bytes, bytes + size);
    return r;
  }
  // Enter, read and exit must stay in this order: the exit puts the position behind the container,
  // so that the parent's next peek sees the following element.
  if ((r = sd_bus_message_enter_container(message, type, contents)) < 0) return r;
  if ((r = decodeItems(message, out)) < 0) return r;
  return sd_bus_message_exit_container(message);
}

int decodeBasic(sd_bus_message* message, char type, Value& out) {
  // sd-bus writes through an untyped pointer with the width of the requested type, so each case
  // must read the member of that same type. A boolean is written as a full int.
  union {
    uint8_t y;
    int b;
    int16_t n;
    uint16_t q;
    int32_t i;
    uint32_t u;
    int64_t x;
    uint64_t t;
    double d;
    const char* s;
  } basic{};
  const int r = sd_bus_message_read_basic(message, type, &basic);
  if (r < 0) return r;
  switch (type) {
    case SD_BUS_TYPE_BYTE:
      out.Integer = basic.y;
      break;
    case SD_BUS_TYPE_BOOLEAN:
      out.Integer = basic.b;
      break;
    case SD_BUS_TYPE_INT16:
      out.Integer = basic.n;
      break;
    case SD_BUS_TYPE_UINT16:
      out.Integer = basic.q;
      break;
    case SD_BUS_TYPE_INT32:
      out.Integer = basic.i;
      break;
    case SD_BUS_TYPE_UINT32:
      out.Integer = basic.u;
      break;
    case SD_BUS_TYPE_INT64:
      out.Integer = basic.x;
      break;
    case SD_BUS_TYPE_UINT64:
      // Values above the signed maximum wrap to negative: 2^64 - 1 is stored as -1.
      out.Integer = static_cast<std::int64_t>(basic.t);
      break;
    case SD_BUS_TYPE_UNIX_FD:
      out.Integer = basic.i;
      break;
    case SD_BUS_TYPE_DOUBLE:
      out.Real = basic.d;
      break;
    default:
      // The pointer leads into the message, so the text is copied before the message is released.
      out.Text = basic.s;
      break;  // string, object path, signature
  }
  return r;
}

int decode(sd_bus_message* message, char type, const char* peekedContents, Value& out) {
  // The text peek_type hands out belongs to the message and is freed by the next call on it.
  const std::string signature = peekedContents != nullptr ? peekedContents : "";
  const char* contents = signature.c_str();
  // Rebuilds the full signature from the type and its contents: an array with contents "{sv}"
  // becomes "a{sv}", and a dictionary entry with "sv" becomes "{sv}". A variant is just "v"; the
  // type of what it holds is found in its single item.
  switch (type) {
    case SD_BUS_TYPE_ARRAY:
      out.Type = std::string("a") + contents;
      break;
    case SD_BUS_TYPE_STRUCT:
      out.Type = std::string("(") + contents + ")";
      break;
    case SD_BUS_TYPE_DICT_ENTRY:
      out.Type = std::string("{") + contents + "}";
      break;
    default:
      out.Type = std::string(1, type);
      break;
  }
  const bool container = type == SD_BUS_TYPE_ARRAY || type == SD_BUS_TYPE_STRUCT || type == SD_BUS_TYPE_DICT_ENTRY ||
                         type == SD_BUS_TYPE_VARIANT;
  return container ? decodeContainer(message, type, contents, out) : decodeBasic(message, type, out);
}

}  // namespace

common::Result<std::unique_ptr<Connection>> Connection::OpenSystem() {
  sd_bus* bus = nullptr;
  const int r = sd_bus_open_system(&bus);
  if (r < 0) return {nullptr, common::Error(std::strerror(-r))};
  // Applies to every later call on this connection that gives no timeout of its own.
  sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds);
  return {std::unique_ptr<Connection>(new Connection(bus)), common::Error()};
}

Connection::~Connection() { sd_bus_flush_close_unref(bus_); }

common::Result<Value> Connection::ReadProperty(const std::string& service, const std::string& object,
                                               const std::string& interface, const std::string& property) {
  int r = 0;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* rawReply = nullptr;
  r = sd_bus_call_method(bus_, service.c_str(), object.c_str(), "org.freedesktop.DBus.Properties", "Get", &error,
                         &rawReply, "ss", interface.c_str(), property.c_str());
  // Takes ownership before the result is checked, so that each return path releases the reply.
  Message reply(rawReply);
  if (r < 0) {
    // Prefers the peer's message, then the error's name, then the text of the code. The chosen
    // text must be used before the error is freed below.
    common::Error err = common::Error(error.message != nullptr ? error.message
                                      : error.name != nullptr  ? error.name
                                                               : std::strerror(-r));
    sd_bus_error_free(&error);
    return {{}, err};
  }
  return readPropertyValue(reply.get());
}

common::Result<Value> readPropertyValue(sd_bus_message* reply) {
  // The answer is one variant holding the property's value.
  char type = 0;
  const char* contents = nullptr;
  // Zero means an empty reply and a negative number a failed read; both are reported as an answer
  // without a value.
  if (sd_bus_message_peek_type(reply, &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT) {
    return {{}, common::Error("resposta D-Bus sem valor")};
  }
  Value variant;
  if (const int r = decode(reply, type, contents, variant); r < 0) return {{}, decodeError(r)};
  if (variant.Items.empty()) return {{}, common::Error("resposta D-Bus sem valor")};
  // The outer variant is dropped: for a string property the caller gets a Value of type "s", not
  // "v".
  return {std::move(variant.Items.front()), {}};
}

}  // namespace quorvane::platform::dbus
