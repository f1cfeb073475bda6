/*
 * Pins the time fraction to exact ends and computes each curve between them in closed form, with a
 * piecewise helper for the bounce.
 */
#include "engine/tween/ease.hpp"

#include <cmath>
#include <numbers>

namespace engine::tween {

namespace {
constexpr float kBack = 1.70158f;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.f;

// Parabolas that meet at 1, since n is d squared. At t = 1 / d the first gives 1; the second
// shifts t to -0.5 / d and gives 0.25 + 0.75.
float OutBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.f / d) return n * t * t;
  if (t < 2.f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}
}  // namespace

float Evaluate(Ease ease, float t) {
  // The ends are exact whatever the curve's rounding, so a finished tween lands on its value.
  if (t <= 0.f) return 0.f;
  if (t >= 1.f) return 1.f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1.f - std::cos(t * kHalfPi);
    case Ease::OutSine:
      return std::sin(t * kHalfPi);
    case Ease::InOutSine:
      return 0.5f * (1.f - std::cos(t * std::numbers::pi_v<float>));
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.f * t * t : 1.f - 2.f * (1.f - t) * (1.f - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::OutBack: {
      const float u = t - 1.f;
      // At t 0.5, u is -0.5 and the result is about 1.088, already past the end.
      return 1.f + (kBack + 1.f) * u * u * u + kBack * u * u;
    }
    case Ease::InBack:
      return (kBack + 1.f) * t * t * t - kBack * t * t;
  }
  // Reached only by a value outside the enum, which plays as linear.
  return t;
}

}  // namespace engine::tween
