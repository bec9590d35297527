#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::common {

// A duration as the whole milliseconds it holds, the fraction dropped (499.9 ms is 499): how the
// report keeps latencies.
double WholeMilliseconds(std::chrono::nanoseconds duration);

// A duration in milliseconds, kept to whole microseconds: how the speed tests keep round trips.
double WholeMicrosecondsAsMilliseconds(std::chrono::nanoseconds duration);

// A wall-clock instant together with the zone it was read in (UTC offset and
// abbreviation), so that a time written to the report reads back identically.
// The default value is the zero time, 0001-01-01T00:00:00Z.
class Time {
 public:
  Time() = default;

  // The current instant in the local zone.
  static Time Now();
  // An instant (seconds since the Unix epoch plus nanoseconds, 0..999999999) shown
  // in a zone east of UTC by offsetSeconds.
  static Time FromUnix(std::int64_t unixSeconds, std::int32_t nanos, std::int32_t offsetSeconds,
                       std::string zoneAbbreviation);
  // Reads RFC 3339 with an optional fraction ("2006-01-02T15:04:05.999999999-03:00").
  static std::optional<Time> ParseRFC3339(std::string_view text);

  bool IsZero() const;
  std::int64_t UnixSeconds() const { return unixSeconds_; }
  std::int32_t Nanos() const { return nanos_; }
  std::int32_t OffsetSeconds() const { return offsetSeconds_; }
  const std::string& ZoneAbbreviation() const { return zone_; }
  // Calendar year in the time's own zone.
  std::int64_t Year() const;

  // "2006-01-02T15:04:05.999999999-07:00", trailing zeros of the fraction dropped, "Z" for UTC.
  std::string RFC3339Nano() const;
  // "Mon, 02 Jan 2006 15:04:05 MST".
  std::string RFC1123() const;
  // "15:04:05".
  std::string Clock() const;

  friend bool operator==(const Time&, const Time&) = default;

 private:
  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z

  std::int64_t unixSeconds_ = kZeroUnixSeconds;
  std::int32_t nanos_ = 0;
  std::int32_t offsetSeconds_ = 0;
  std::string zone_ = "UTC";
};

}  // namespace quorvane::common
