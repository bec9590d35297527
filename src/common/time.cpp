/*
 * Converts between instants, calendar fields and text. A Time keeps UTC seconds, nanoseconds and a
 * zone offset; civilTime adds the offset and splits the sum into date, weekday and clock, from
 * which the formatting methods build their text. ParseRFC3339 goes the other way: it checks the
 * fixed-width fields, then the fraction, then the offset, and subtracts that offset to get back to
 * UTC.
 */
#include "common/time.hpp"

#include <ctime>
#include <utility>

#include <fmt/format.h>

namespace quorvane::common {

double WholeMilliseconds(std::chrono::nanoseconds duration) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

double WholeMicrosecondsAsMilliseconds(std::chrono::nanoseconds duration) {
  // The count becomes a double before the division, which therefore keeps the three decimals:
  // 1,234,567 ns is cut to 1234 µs and gives 1.234.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(duration).count()) / 1000;
}

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr std::int32_t kNanosPerSecond = 1'000'000'000;

constexpr const char* kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Calendar fields of an instant as seen in its own zone.
struct CivilTime {
  std::chrono::year_month_day date;
  std::chrono::weekday weekday;
  int hour;
  int minute;
  int second;
};

// With an offset of 0, second -1 divides into day 0 and remainder -1; the correction makes that
// day -1 and second 86399, which is 1969-12-31 23:59:59. The sum is formed in 64 bits before any
// splitting, so an offset can move the instant into the neighbouring day.
CivilTime civilTime(std::int64_t unixSeconds, std::int32_t offsetSeconds) {
  const std::int64_t local = unixSeconds + offsetSeconds;
  // Floor division, so that instants before 1970 land on the right day.
  std::int64_t days = local / kSecondsPerDay;
  std::int64_t secondOfDay = local % kSecondsPerDay;
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  const std::chrono::sys_days day{std::chrono::days{days}};
  return {std::chrono::year_month_day{day}, std::chrono::weekday{day}, static_cast<int>(secondOfDay / 3600),
          static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60)};
}

// Years keep at least four digits, with the sign in front of the padding.
std::string yearText(const std::chrono::year_month_day& date) {
  const int year = static_cast<int>(date.year());
  // The minus sign is written apart because a width of 4 would count it: year -5 gives "-0005",
  // not "-005".
  return year < 0 ? fmt::format("-{:04}", -year) : fmt::format("{:04}", year);
}

std::string clockText(const CivilTime& civil) {
  return fmt::format("{:02}:{:02}:{:02}", civil.hour, civil.minute, civil.second);
}

// The zone offset as sign, hours, separator and minutes ("-03:00", "+0530").
std::string offsetText(std::int32_t offsetSeconds, std::string_view separator) {
  // Seconds short of a whole minute are dropped before the sign is chosen, so -30 gives "+00:00".
  // For -10800 the minutes are -180, which become '-', 3 hours and 0 minutes. Negating first keeps
  // the quotient and the remainder below free of a sign.
  std::int32_t minutes = offsetSeconds / 60;
  const char sign = minutes < 0 ? '-' : '+';
  if (minutes < 0) minutes = -minutes;
  return fmt::format("{}{:02}{}{:02}", sign, minutes / 60, separator, minutes % 60);
}

// A run of ASCII digits, or nullopt when any character is not a digit.
std::optional<int> digitsValue(std::string_view text) {
  // An empty text would give 0 and nothing checks for overflow; the callers here pass slices of
  // two or four characters, which rules out both.
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int> fieldInRange(std::string_view text, int min, int max) {
  const auto value = digitsValue(text);
  if (!value || *value < min || *value > max) return std::nullopt;
  return value;
}

// Reads ".ddd..." at the start of text into nanoseconds, consuming it. Digits past
// the ninth are read and dropped, as they are below the clock's resolution.
std::int32_t consumeFraction(std::string_view& text) {
  // Without a digit after the point nothing is consumed, so "." stays in the text and parseOffset
  // then refuses it.
  if (text.size() < 2 || text[0] != '.' || text[1] < '0' || text[1] > '9') return 0;
  std::size_t end = 1;
  std::int32_t nanos = 0;
  std::int32_t scale = kNanosPerSecond;
  for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) {
    // The scale is a tenth of the last one: in ".25" the 2 adds 200,000,000 and the 5 adds
    // 50,000,000. At the tenth digit it reaches 0, so further digits add nothing and the sum stays
    // below one second.
    scale /= 10;
    nanos += (text[end] - '0') * scale;
  }
  text.remove_prefix(end);
  return nanos;
}

// Reads "Z" or "±hh:mm", which must be all that is left of the text.
std::optional<std::int32_t> parseOffset(std::string_view text) {
  if (text == "Z") return 0;
  // The length is tested first, which makes the indexing here and the slices below valid. "-03:00"
  // passes and gives -(3 * 60 + 0) * 60 = -10800.
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  const auto hours = fieldInRange(text.substr(1, 2), 0, 23);
  const auto minutes = fieldInRange(text.substr(4, 2), 0, 59);
  if (!hours || !minutes) return std::nullopt;
  const std::int32_t offset = (*hours * 60 + *minutes) * 60;
  return text[0] == '-' ? -offset : offset;
}

}  // namespace

Time Time::Now() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  // Rounding down rather than towards zero keeps the remainder between 0 and 999,999,999 ns even
  // for a clock set before 1970, as FromUnix expects.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds);
  const std::time_t asTimeT = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  localtime_r(&asTimeT, &local);
  // The offset and the abbreviation come from the same conversion, so they agree on whether summer
  // time was in force at that instant.
  return FromUnix(seconds.count(), static_cast<std::int32_t>(nanos.count()), static_cast<std::int32_t>(local.tm_gmtoff),
                  local.tm_zone ? local.tm_zone : "");
}

Time Time::FromUnix(std::int64_t unixSeconds, std::int32_t nanos, std::int32_t offsetSeconds,
                    std::string zoneAbbreviation) {
  Time t;
  t.unixSeconds_ = unixSeconds;
  t.nanos_ = nanos;
  t.offsetSeconds_ = offsetSeconds;
  t.zone_ = std::move(zoneAbbreviation);
  return t;
}

std::optional<Time> Time::ParseRFC3339(std::string_view text) {
  // The layout is a mask: where it has a digit the position is left to the field checks below, and
  // its other characters must match exactly, a capital "T" included.
  constexpr std::string_view kLayout = "2006-01-02T15:04:05";
  if (text.size() < kLayout.size()) return std::nullopt;
  for (std::size_t i = 0; i < kLayout.size(); ++i) {
    const bool separator = kLayout[i] < '0' || kLayout[i] > '9';
    if (separator && text[i] != kLayout[i]) return std::nullopt;
  }
  const auto year = fieldInRange(text.substr(0, 4), 0, 9999);
  const auto month = fieldInRange(text.substr(5, 2), 1, 12);
  // The day's range depends on month and year, so it is left to date.ok() below, which refuses
  // 2023-02-29 but accepts 2024-02-29.
  const auto day = digitsValue(text.substr(8, 2));
  const auto hour = fieldInRange(text.substr(11, 2), 0, 23);
  const auto minute = fieldInRange(text.substr(14, 2), 0, 59);
  const auto second = fieldInRange(text.substr(17, 2), 0, 59);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  if (!date.ok()) return std::nullopt;

  text.remove_prefix(kLayout.size());
  const std::int32_t nanos = consumeFraction(text);
  const auto offset = parseOffset(text);
  if (!offset) return std::nullopt;

  // The fields read as if they were UTC, so the offset is taken off afterwards:
  // 1970-01-01T00:00:00-03:00 gives 0 - (-10800) = 10800. A non-zero offset leaves the
  // abbreviation empty, since the text does not carry one, and RFC1123 then prints the offset.
  const std::int64_t localSeconds =
      std::chrono::sys_days{date}.time_since_epoch().count() * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second;
  return FromUnix(localSeconds - *offset, nanos, *offset, *offset == 0 ? "UTC" : "");
}

// The zone plays no part here, whereas operator== also compares the offset and the abbreviation.
bool Time::IsZero() const { return unixSeconds_ == kZeroUnixSeconds && nanos_ == 0; }

std::int64_t Time::Year() const { return static_cast<int>(civilTime(unixSeconds_, offsetSeconds_).date.year()); }

std::string Time::RFC3339Nano() const {
  const CivilTime civil = civilTime(unixSeconds_, offsetSeconds_);
  std::string text = fmt::format("{}-{:02}-{:02}T{}", yearText(civil.date), static_cast<unsigned>(civil.date.month()),
                                 static_cast<unsigned>(civil.date.day()), clockText(civil));
  // A non-zero value has a digit other than '0' to stop at: 120,000,000 is padded to nine digits
  // and trimmed to ".12", and 5 becomes ".000000005".
  if (nanos_ != 0) {
    std::string fraction = fmt::format("{:09}", nanos_);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  text += offsetSeconds_ == 0 ? "Z" : offsetText(offsetSeconds_, ":");
  return text;
}

std::string Time::RFC1123() const {
  const CivilTime civil = civilTime(unixSeconds_, offsetSeconds_);
  // A zone without an abbreviation shows its offset instead ("-0300").
  const std::string zone = zone_.empty() ? offsetText(offsetSeconds_, "") : zone_;
  // The weekday's encoding starts at 0 for Sunday, as the name table does; months count from 1,
  // hence the subtraction.
  return fmt::format(
      "{}, {:02} {} {} {} {}", kWeekdayNames[civil.weekday.c_encoding()], static_cast<unsigned>(civil.date.day()),
      kMonthNames[static_cast<unsigned>(civil.date.month()) - 1], yearText(civil.date), clockText(civil), zone);
}

std::string Time::Clock() const { return clockText(civilTime(unixSeconds_, offsetSeconds_)); }

}  // namespace quorvane::common
