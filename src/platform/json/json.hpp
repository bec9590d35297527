#pragma once

// JSON for the system's records: the field declarations and the writer.
#include "platform/json/fields.hpp"
#include "platform/json/writer.hpp"
