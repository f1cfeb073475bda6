/*
 * Generates repeatable pseudo-random numbers from a 64-bit state and maps them to ranges. Seed()
 * fixes the sequence, NextUInt() advances it, and the other draws build on that; Random forwards
 * to one shared stream.
 */
#include "engine/core/random.hpp"

namespace engine {

void RandomStream::Seed(std::uint64_t seed) {
  seed_ = seed;
  state_ = 0;
  // The increment must be odd for the full period. The shift drops the seed's top bit, which still
  // counts through state_ below.
  inc_ = (seed << 1u) | 1u;
  NextUInt();
  state_ += seed ^ 0x9e3779b97f4a7c15ULL;
  NextUInt();
}

std::uint32_t RandomStream::NextUInt() {
  std::uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<std::uint32_t>(old >> 59u);
  // The mask keeps a rotation of 0 from shifting by 32, which is undefined.
  return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

int RandomStream::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  // Lemire's multiply-shift with rejection: unbiased.
  std::uint64_t m = static_cast<std::uint64_t>(NextUInt()) * span;
  auto low = static_cast<std::uint32_t>(m);
  if (low < span) {
    // Equals 2^32 mod span. For Range(1, 7) the span is 6 and the threshold 4, so low words 0 to 3
    // are redrawn.
    auto threshold = static_cast<std::uint32_t>((0x100000000ULL - span) % span);
    while (low < threshold) {
      m = static_cast<std::uint64_t>(NextUInt()) * span;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<int>(min + static_cast<std::int64_t>(m >> 32));
}

// Keeps 24 bits, which a float holds exactly; dividing by 2^24 - 1 makes 1 reachable.
float RandomStream::value() { return static_cast<float>(NextUInt() >> 8) / static_cast<float>((1u << 24) - 1); }

float RandomStream::Range(float min, float maxInclusive) { return min + (maxInclusive - min) * value(); }

namespace {
RandomStream& Stream() {
  static RandomStream s;
  return s;
}
}  // namespace

void Random::InitState(std::uint64_t seed) { Stream().Seed(seed); }
std::uint64_t Random::seed() { return Stream().seed(); }
std::uint32_t Random::NextUInt() { return Stream().NextUInt(); }
int Random::Range(int min, int maxExclusive) { return Stream().Range(min, maxExclusive); }
float Random::value() { return Stream().value(); }
float Random::Range(float min, float maxInclusive) { return Stream().Range(min, maxInclusive); }

}  // namespace engine
