#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/scoped_time_zone.hpp"
#include "common/time.hpp"

namespace quorvane::common {
namespace {

TEST(TimeFormat, ZeroTime) {
  const Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Year(), 1);
  EXPECT_EQ(zero.RFC3339Nano(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(zero.RFC1123(), "Mon, 01 Jan 0001 00:00:00 UTC");
  EXPECT_EQ(zero.Clock(), "00:00:00");
  EXPECT_FALSE(Time::FromUnix(0, 0, 0, "UTC").IsZero());
}

TEST(TimeFormat, ShowsTheInstantInItsOwnZone) {
  struct Case {
    std::string name;
    Time time;
    std::string rfc3339;
    std::string rfc1123;
    std::string clock;
    std::int64_t year;
  };
  const std::vector<Case> cases = {
      {"utc", Time::FromUnix(1136214245, 0, 0, "UTC"), "2006-01-02T15:04:05Z", "Mon, 02 Jan 2006 15:04:05 UTC",
       "15:04:05", 2006},
      // 2024-01-01T01:30:00.1234Z is still 2023 three hours west.
      {"west, fraction", Time::FromUnix(1704072600, 123'400'000, -3 * 3600, "-03"), "2023-12-31T22:30:00.1234-03:00",
       "Sun, 31 Dec 2023 22:30:00 -03", "22:30:00", 2023},
      {"east, half hour", Time::FromUnix(1709683629, 1, 19800, "IST"), "2024-03-06T05:37:09.000000001+05:30",
       "Wed, 06 Mar 2024 05:37:09 IST", "05:37:09", 2024},
      {"all nine digits", Time::FromUnix(1136214245, 999'999'999, 0, "UTC"), "2006-01-02T15:04:05.999999999Z",
       "Mon, 02 Jan 2006 15:04:05 UTC", "15:04:05", 2006},
      {"before 1970", Time::FromUnix(-1, 500'000'000, 0, "UTC"), "1969-12-31T23:59:59.5Z",
       "Wed, 31 Dec 1969 23:59:59 UTC", "23:59:59", 1969},
      {"no abbreviation", Time::FromUnix(1136214245, 0, -3 * 3600, ""), "2006-01-02T12:04:05-03:00",
       "Mon, 02 Jan 2006 12:04:05 -0300", "12:04:05", 2006},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.time.RFC3339Nano(), c.rfc3339);
    EXPECT_EQ(c.time.RFC1123(), c.rfc1123);
    EXPECT_EQ(c.time.Clock(), c.clock);
    EXPECT_EQ(c.time.Year(), c.year);
  }
}

TEST(TimeNow, ReadsTheLocalZone) {
  const ScopedTimeZone zone("BRT3");
  const Time now = Time::Now();
  EXPECT_EQ(now.OffsetSeconds(), -3 * 3600);
  EXPECT_EQ(now.ZoneAbbreviation(), "BRT");
  EXPECT_GE(now.Nanos(), 0);
  EXPECT_LT(now.Nanos(), 1'000'000'000);
  EXPECT_TRUE(now.RFC3339Nano().ends_with("-03:00")) << now.RFC3339Nano();
}

}  // namespace
}  // namespace quorvane::common
