#pragma once
// The day-since-install counter: day zero is stamped once per installation in the preferences
// store, in the 64-bit date-time form of the local time of the first launch at midnight (plus that
// launch's seconds), and the day number is the whole local days since it.
#include "engine/core/date_time.hpp"

namespace ballgate {

class Retention {
 public:
  static constexpr const char* RETENTION_TIMESTAMP = "retentionStamp";

  // Stamps day zero on first use and computes the day.
  Retention();

  // Whole local days since day zero (computed once unless still unknown).
  int Day();
  // Writes day zero when the store has none (or only a stamp that cannot be one).
  void StampDayZero();
  void UpdateDay();
  // Today, local time, at `hour` with minute 0; seconds and fractions are now's.
  static engine::DateTime GetToday(int hour);

  int day = -1;

 private:
  // The stored day zero as local time, stamping it first when absent or unreadable.
  engine::DateTime DayZero();
};

}  // namespace ballgate
