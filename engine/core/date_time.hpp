#pragma once
// Calendar date-times as 100-nanosecond ticks since 0001-01-01 00:00:00, either in UTC or in the
// local wall-clock time of the C library's time zone (TZ honoured), with the 64-bit binary form
// that stores a local time as its UTC instant plus a marker bit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

struct DateTime {
  enum class Kind : std::uint8_t { Utc, Local };

  static constexpr std::int64_t kTicksPerSecond = 10'000'000;
  static constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
  static constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
  static constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;
  // 1970-01-01 00:00:00 in ticks.
  static constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;
  // 9999-12-31 23:59:59.9999999 in ticks.
  static constexpr std::int64_t kMaxTicks = 3'155'378'975'999'999'999;

  std::int64_t ticks = 0;  // wall-clock ticks of its kind
  Kind kind = Kind::Utc;

  // Now, from the wall clock (which tests can fix).
  static DateTime UtcNow();
  static DateTime Now();
  static DateTime FromTimePoint(std::chrono::system_clock::time_point t);  // UTC

  DateTime ToUniversal() const;
  DateTime ToLocal() const;

  int year() const;
  int month() const;
  int day() const;
  int hour() const;
  int minute() const;
  int second() const;

  // Wall-clock arithmetic: the kind is kept and no time-zone rule is applied.
  DateTime AddHours(std::int64_t hours) const { return {ticks + hours * kTicksPerHour, kind}; }
  DateTime AddMinutes(std::int64_t minutes) const { return {ticks + minutes * kTicksPerMinute, kind}; }

  // Bits 0-61: the instant in UTC ticks; bit 63 set (and 62 clear) marks a local time, bit 62 a
  // UTC one. A local time's form is therefore negative.
  std::int64_t ToBinary() const;
  // A local form decodes to local time with the time zone's offset at that instant; a form
  // without a marker is read as local wall-clock ticks.
  static DateTime FromBinary(std::int64_t binary);

  // "MM/dd/yyyy", the invariant short date.
  std::string ShortDate() const;
  // "yyyy-MM-ddTHH:mm:ss.fffZ" of the UTC instant.
  std::string Iso8601() const;
  // The same into `out`, cut to `size` - 1 bytes and ended by a zero; its length (24 for a year of
  // four digits). Allocates nothing.
  std::size_t Iso8601(char* out, std::size_t size) const;
};

}  // namespace engine
