#pragma once

// JSON for the system's records: the field declarations, the writer and the reader.
#include "platform/json/fields.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
