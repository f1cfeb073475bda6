#pragma once
// The calendar clock (UTC), apart from the frame clock: dates, Unix time and time stamps read it.
// Tests fix it to an instant so that calendar days and time zones can be tried exactly.
#include <chrono>
#include <cstdint>

namespace engine {

class WallClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  static TimePoint Now();
  static std::int64_t UnixSeconds();
  // Every Now() returns `t` until Release() (any thread may read it).
  static void Fix(TimePoint t);
  static void Release();
};

}  // namespace engine
