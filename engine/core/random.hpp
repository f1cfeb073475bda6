#pragma once
// Uniform random numbers. `Random` is the game's one stream, seeded from --seed or the clock;
// `RandomStream` is the same generator as a value, for a part that must not draw from the game's
// stream (an SDK stand-in whose draws would otherwise change the game a seed gives).
// The mapping to ranges is our own, so a seed gives the same numbers on every platform.
#include <cstdint>

namespace engine {

// PCG32: small, fast and with a well-defined output on every platform.
class RandomStream {
 public:
  RandomStream() = default;
  explicit RandomStream(std::uint64_t seed) { Seed(seed); }
  void Seed(std::uint64_t seed);
  std::uint64_t seed() const { return seed_; }
  std::uint32_t NextUInt();
  // An integer in [min, maxExclusive); min when the range is empty.
  int Range(int min, int maxExclusive);
  // A float in [min, maxInclusive].
  float Range(float min, float maxInclusive);
  // A float in [0, 1].
  float value();

 private:
  std::uint64_t state_ = 0x853c49e6748fea9bULL;
  std::uint64_t inc_ = 0xda3e39cb94b95bdbULL;
  std::uint64_t seed_ = 0;
};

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
