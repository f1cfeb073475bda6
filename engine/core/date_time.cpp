/*
 * Turns 100-nanosecond tick counts into calendar fields, local or UTC times, a 64-bit binary form
 * and text. The field readers share one helper for the date and one for the time of day, both
 * built on a division that rounds down, so ticks below zero still land on the right day. Local
 * times pass through ToUniversal on their way to the binary and ISO forms, and a marked local form
 * comes back through ToLocal.
 */
#include "engine/core/date_time.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/core/wall_clock.hpp"

namespace engine {

namespace {
constexpr std::int64_t kTicksToUnixDays = DateTime::kUnixEpochTicks / DateTime::kTicksPerDay;
constexpr std::uint64_t kLocalMarker = 1ull << 63;
constexpr std::uint64_t kUtcMarker = 1ull << 62;
// The low 62 bits hold the ticks: kMaxTicks is about 3.16e18 and 2^62 about 4.61e18, so a date up
// to the year 9999 leaves both marker bits free.
constexpr std::uint64_t kTicksMask = kUtcMarker - 1;

// C++ division rounds toward zero, this rounds down: for -1 and 100, q is 0 with a remainder of -1
// and the signs differ, so the result is -1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::chrono::year_month_day Civil(std::int64_t ticks) {
  const std::int64_t days = FloorDiv(ticks, DateTime::kTicksPerDay) - kTicksToUnixDays;
  return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}};
}

std::int64_t TimeOfDay(std::int64_t ticks) { return ticks - FloorDiv(ticks, DateTime::kTicksPerDay) * DateTime::kTicksPerDay; }
}  // namespace

DateTime DateTime::FromTimePoint(std::chrono::system_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return {kUnixEpochTicks + FloorDiv(ns, 100), Kind::Utc};
}

DateTime DateTime::UtcNow() { return FromTimePoint(WallClock::Now()); }
DateTime DateTime::Now() { return UtcNow().ToLocal(); }

DateTime DateTime::ToLocal() const {
  if (kind == Kind::Local) return *this;
  // Whole seconds are enough to look up the offset. The fraction stays in the ticks, which only
  // the offset shifts: 3600 seconds add 36'000'000'000.
  const std::time_t t = static_cast<std::time_t>(FloorDiv(ticks - kUnixEpochTicks, kTicksPerSecond));
  std::tm tm{};
  const long offset = localtime_r(&t, &tm) ? tm.tm_gmtoff : 0;
  return {ticks + offset * kTicksPerSecond, Kind::Local};
}

DateTime DateTime::ToUniversal() const {
  if (kind == Kind::Utc) return *this;
  std::tm tm{};
  tm.tm_year = year() - 1900;
  tm.tm_mon = month() - 1;
  tm.tm_mday = day();
  tm.tm_hour = hour();
  tm.tm_min = minute();
  tm.tm_sec = second();
  tm.tm_isdst = -1;  // the zone's rules decide
  const std::time_t t = std::mktime(&tm);
  // mktime works in whole seconds, so the part below a second is taken from the ticks and added
  // back.
  const std::int64_t fraction = ticks - FloorDiv(ticks, kTicksPerSecond) * kTicksPerSecond;
  return {kUnixEpochTicks + static_cast<std::int64_t>(t) * kTicksPerSecond + fraction, Kind::Utc};
}

int DateTime::year() const { return static_cast<int>(Civil(ticks).year()); }
int DateTime::month() const { return static_cast<int>(static_cast<unsigned>(Civil(ticks).month())); }
int DateTime::day() const { return static_cast<int>(static_cast<unsigned>(Civil(ticks).day())); }
int DateTime::hour() const { return static_cast<int>(TimeOfDay(ticks) / kTicksPerHour); }
int DateTime::minute() const { return static_cast<int>(TimeOfDay(ticks) % kTicksPerHour / kTicksPerMinute); }
int DateTime::second() const { return static_cast<int>(TimeOfDay(ticks) % kTicksPerMinute / kTicksPerSecond); }

std::int64_t DateTime::ToBinary() const {
  if (kind == Kind::Utc) return static_cast<std::int64_t>((static_cast<std::uint64_t>(ticks) & kTicksMask) | kUtcMarker);
  const std::uint64_t utc = static_cast<std::uint64_t>(ToUniversal().ticks) & kTicksMask;
  return static_cast<std::int64_t>(utc | kLocalMarker);
}

DateTime DateTime::FromBinary(std::int64_t binary) {
  const auto bits = static_cast<std::uint64_t>(binary);
  const auto ticks = static_cast<std::int64_t>(bits & kTicksMask);
  if (bits & kLocalMarker) return DateTime{ticks, Kind::Utc}.ToLocal();
  if (bits & kUtcMarker) return {ticks, Kind::Utc};
  return {ticks, Kind::Local};
}

std::string DateTime::ShortDate() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", month(), day(), year());
  return buf;
}

std::string DateTime::Iso8601() const {
  char buf[48];
  Iso8601(buf, sizeof buf);
  return buf;
}

std::size_t DateTime::Iso8601(char* out, std::size_t size) const {
  // With no room even for the ending zero, size - 1 below would wrap around.
  if (size == 0) return 0;
  const DateTime u = ToUniversal();
  const int millis = static_cast<int>(TimeOfDay(u.ticks) % kTicksPerSecond / (kTicksPerSecond / 1000));
  const int n = std::snprintf(out, size, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", u.year(), u.month(), u.day(), u.hour(),
                              u.minute(), u.second(), millis);
  // snprintf returns the length the full text needs, not what fitted: for a size of 10 it returns
  // 24 and the result is 9.
  return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), size - 1);
}

}  // namespace engine
