#pragma once
// One stream of uniform random numbers, seeded from --seed or the clock.
// The mapping to ranges is our own, so a seed gives the same game on every platform.
#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(std::uint64_t seed);
  static std::uint64_t seed();
  // An integer in [min, maxExclusive); min when the range is empty.
  static int Range(int min, int maxExclusive);
  // A float in [min, maxInclusive].
  static float Range(float min, float maxInclusive);
  // A float in [0, 1].
  static float value();
  static std::uint32_t NextUInt();
};

}  // namespace engine
