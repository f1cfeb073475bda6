#pragma once
// Four floats at once, in the compiler's vector type (SSE on x86, NEON on ARM): the balls' rows
// and pair tests work four at a time.
#include <cstdint>

namespace engine::physics_detail {

using Lanes = float __attribute__((vector_size(16)));
using Mask = std::int32_t __attribute__((vector_size(16)));

inline Lanes Splat(float x) { return Lanes{x, x, x, x}; }
inline Lanes Select(Mask m, Lanes a, Lanes b) { return (Lanes)(((Mask)a & m) | ((Mask)b & ~m)); }
inline Lanes Max(Lanes a, Lanes b) { return Select(a > b, a, b); }
inline Lanes Min(Lanes a, Lanes b) { return Select(a < b, a, b); }
inline bool Any(Mask m) {
  std::uint64_t half[2];
  __builtin_memcpy(half, &m, sizeof(half));
  return (half[0] | half[1]) != 0;
}
// Bit i set for lane i true.
inline unsigned Bits(Mask m) {
  return (m[0] & 1u) | (m[1] & 2u) | (m[2] & 4u) | (m[3] & 8u);
}

// Four vectors of four (x, y, z, w each) as lanes of x, of y, of z and of w, and back: a 4 x 4
// transpose, its own inverse.
inline void Transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
  const Lanes t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const Lanes t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const Lanes t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const Lanes t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
  c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

}  // namespace engine::physics_detail
