#include "engine/core/random.hpp"

namespace engine {

namespace {
// PCG32: small, fast and with a well-defined output on every platform.
struct Pcg32 {
  std::uint64_t state = 0x853c49e6748fea9bULL;
  std::uint64_t inc = 0xda3e39cb94b95bdbULL;
  std::uint64_t seed = 0;
  std::uint32_t Next() {
    std::uint64_t old = state;
    state = old * 6364136223846793005ULL + inc;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
  }
};
Pcg32& Stream() {
  static Pcg32 s;
  return s;
}
}  // namespace

void Random::InitState(std::uint64_t seed) {
  Pcg32& s = Stream();
  s.seed = seed;
  s.state = 0;
  s.inc = (seed << 1u) | 1u;
  s.Next();
  s.state += seed ^ 0x9e3779b97f4a7c15ULL;
  s.Next();
}

std::uint64_t Random::seed() { return Stream().seed; }

std::uint32_t Random::NextUInt() { return Stream().Next(); }

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  // Lemire's multiply-shift with rejection: unbiased.
  std::uint64_t m = static_cast<std::uint64_t>(Stream().Next()) * span;
  auto low = static_cast<std::uint32_t>(m);
  if (low < span) {
    auto threshold = static_cast<std::uint32_t>((0x100000000ULL - span) % span);
    while (low < threshold) {
      m = static_cast<std::uint64_t>(Stream().Next()) * span;
      low = static_cast<std::uint32_t>(m);
    }
  }
  return static_cast<int>(min + static_cast<std::int64_t>(m >> 32));
}

float Random::value() { return static_cast<float>(Stream().Next() >> 8) / static_cast<float>((1u << 24) - 1); }

float Random::Range(float min, float maxInclusive) { return min + (maxInclusive - min) * value(); }

}  // namespace engine
