#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/scoped_time_zone.hpp"
#include "common/time.hpp"

namespace quorvane::common {
namespace {

TEST(TimeParse, AcceptsRFC3339) {
  struct Case {
    std::string text;
    std::int64_t unixSeconds;
    std::int32_t nanos;
    std::int32_t offsetSeconds;
    std::string zone;
  };
  const std::vector<Case> cases = {
      {"2006-01-02T15:04:05Z", 1136214245, 0, 0, "UTC"},
      {"2006-01-02T15:04:05+00:00", 1136214245, 0, 0, "UTC"},
      {"2006-01-02T12:04:05.123456789-03:00", 1136214245, 123'456'789, -10800, ""},
      {"2006-01-02T20:34:05.5+05:30", 1136214245, 500'000'000, 19800, ""},
      {"2006-01-02T15:04:05.000Z", 1136214245, 0, 0, "UTC"},
      // Digits below the nanosecond are dropped.
      {"2006-01-02T15:04:05.1234567899Z", 1136214245, 123'456'789, 0, "UTC"},
      {"2024-02-29T00:00:00Z", 1709164800, 0, 0, "UTC"},
      {"2006-01-02T23:59:59-23:59", 1136332739, 0, -86340, ""},
      {"0001-01-01T00:00:00Z", -62135596800, 0, 0, "UTC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = Time::ParseRFC3339(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->UnixSeconds(), c.unixSeconds);
    EXPECT_EQ(parsed->Nanos(), c.nanos);
    EXPECT_EQ(parsed->OffsetSeconds(), c.offsetSeconds);
    EXPECT_EQ(parsed->ZoneAbbreviation(), c.zone);
  }
  EXPECT_TRUE(Time::ParseRFC3339("0001-01-01T00:00:00Z")->IsZero());
}

TEST(TimeParse, RejectsMalformedOrOutOfRange) {
  const std::vector<std::string> cases = {
      "",
      "2006-01-02",
      "2006-01-02T15:04:05",
      "2006-01-02 15:04:05Z",
      "2006-01-02t15:04:05Z",
      "2006-01-02T15:04:05z",
      "06-01-02T15:04:05Z",
      "2006-1-02T15:04:05Z",
      "2006-01-02T5:04:05Z",
      "+006-01-02T15:04:05Z",
      "2006-00-02T15:04:05Z",
      "2006-13-02T15:04:05Z",
      "2006-01-00T15:04:05Z",
      "2006-01-32T15:04:05Z",
      "2006-04-31T15:04:05Z",
      "2023-02-29T15:04:05Z",
      "2006-01-02T24:00:00Z",
      "2006-01-02T15:60:05Z",
      "2006-01-02T15:04:60Z",
      "2006-01-02T15:04:05.Z",
      "2006-01-02T15:04:05,5Z",
      "2006-01-02T15:04:05+0300",
      "2006-01-02T15:04:05+03",
      "2006-01-02T15:04:05 03:00",
      "2006-01-02T15:04:05+24:00",
      "2006-01-02T15:04:05-03:60",
      "2006-01-02T15:04:05Zjunk",
      "2006-01-02T15:04:05.5",
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(Time::ParseRFC3339(text).has_value()) << text;
  }
}

TEST(TimeParse, RoundTripsItsOwnText) {
  const ScopedTimeZone zone("BRT3");
  const std::vector<Time> times = {
      Time(),
      Time::Now(),
      Time::FromUnix(1704072600, 123'400'000, -3 * 3600, "-03"),
      Time::FromUnix(1709683629, 1, 19800, "IST"),
      Time::FromUnix(-1, 999'999'999, 0, "UTC"),
      Time::FromUnix(253402300799, 0, 0, "UTC"),  // 9999-12-31T23:59:59Z
  };
  for (const auto& t : times) {
    SCOPED_TRACE(t.RFC3339Nano());
    const auto parsed = Time::ParseRFC3339(t.RFC3339Nano());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->RFC3339Nano(), t.RFC3339Nano());
    EXPECT_EQ(parsed->UnixSeconds(), t.UnixSeconds());
    EXPECT_EQ(parsed->Nanos(), t.Nanos());
    EXPECT_EQ(parsed->OffsetSeconds(), t.OffsetSeconds());
  }
}

}  // namespace
}  // namespace quorvane::common
