#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/json/writer.hpp"

namespace quorvane::platform::json {

// The compact JSON of a value; a failed encoding fails the test.
template <typename T>
std::string compact(const T& value) {
  common::Result<std::string> r = Encode(value, Form::Compact);
  EXPECT_FALSE(r.Err) << r.Err.Message();
  return r.Value;
}

}  // namespace quorvane::platform::json
