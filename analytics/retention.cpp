/*
 * Counts the days since a day-zero stamp in the preferences. DayZero() alone reads, checks and
 * writes the stamp, and both the constructor's stamping and UpdateDay() go through it. The result
 * is cached in day, so it does not advance during a run unless UpdateDay() is called.
 */
#include "analytics/retention.hpp"

#include <charconv>
#include <string>

#include "engine/core/json_reader.hpp"
#include "engine/core/log.hpp"
#include "engine/core/prefs.hpp"

namespace ballgate {

namespace {
// A stored stamp is outside input: a number in the local-time form of a year from 2000 to 9999.
std::optional<engine::DateTime> Decode(const std::string& text) {
  std::int64_t binary = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), binary);
  // The whole text has to be one number: "12x" parses but stops before the end, so it is refused.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  const engine::DateTime local = engine::DateTime::FromBinary(binary).ToLocal();
  if (local.year() < 2000 || local.year() > 9999) return std::nullopt;
  return local;
}
}  // namespace

Retention::Retention() {
  day = -1;
  StampDayZero();
  UpdateDay();
}

int Retention::Day() {
  // A stamp a day or more ahead of the clock gives a negative number, which is computed again on
  // each call.
  if (day < 0) UpdateDay();
  return day;
}

engine::DateTime Retention::GetToday(int hour) {
  const engine::DateTime now = engine::DateTime::Now();
  // At 14:35:20, GetToday(0) takes off 14 hours and 35 minutes and gives 00:00:20.
  return now.AddHours(hour - now.hour()).AddMinutes(-now.minute());
}

engine::DateTime Retention::DayZero() {
  if (engine::Prefs::HasKey(RETENTION_TIMESTAMP)) {
    const std::string stored = engine::Prefs::GetString(RETENTION_TIMESTAMP);
    if (auto local = Decode(stored)) return *local;
    engine::Log::Warning(std::string("Stored ") + RETENTION_TIMESTAMP + " = " + engine::json::Echo(stored) +
                         " is not a day-zero stamp; stamping today");
  }
  const engine::DateTime today = GetToday(0);
  engine::Prefs::SetString(RETENTION_TIMESTAMP, std::to_string(today.ToBinary()));
  return today;
}

void Retention::StampDayZero() { DayZero(); }

// The stamp keeps its seconds: with day zero at 00:00:20, the next day still counts as 0 at
// 00:00:10 and becomes 1 at 00:00:20.
void Retention::UpdateDay() {
  const engine::DateTime zero = DayZero();
  const engine::DateTime now = engine::DateTime::Now();
  // Both as local wall-clock times; whole days, truncated toward zero.
  day = static_cast<int>((now.ticks - zero.ticks) / engine::DateTime::kTicksPerDay);
}

}  // namespace ballgate
