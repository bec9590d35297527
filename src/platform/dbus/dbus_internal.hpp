#pragma once

// How a property's value is read from the bus's answer, for the tests and fuzz targets of that
// reading.

#include "platform/dbus/dbus.hpp"

typedef struct sd_bus_message sd_bus_message;

namespace quorvane::platform::dbus {

// The value inside the answer to the standard property-get call: a message positioned at its
// single variant.
common::Result<Value> readPropertyValue(sd_bus_message* reply);

}  // namespace quorvane::platform::dbus
