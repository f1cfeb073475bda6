#include "engine/core/wall_clock.hpp"

#include <atomic>

namespace engine {

namespace {
// Nanoseconds since the Unix epoch of the fixed instant; kFree when the clock runs.
constexpr std::int64_t kFree = INT64_MIN;
std::atomic<std::int64_t> g_fixed{kFree};
}  // namespace

WallClock::TimePoint WallClock::Now() {
  const std::int64_t fixed = g_fixed.load(std::memory_order_relaxed);
  if (fixed == kFree) return std::chrono::system_clock::now();
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(fixed)));
}

std::int64_t WallClock::UnixSeconds() {
  return std::chrono::floor<std::chrono::seconds>(Now().time_since_epoch()).count();
}

void WallClock::Fix(TimePoint t) {
  g_fixed.store(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count(),
                std::memory_order_relaxed);
}

void WallClock::Release() { g_fixed.store(kFree, std::memory_order_relaxed); }

}  // namespace engine
