#pragma once
// Easing curves: map a tween's time fraction (0..1) to its value fraction.
#include <cstdint>

namespace engine::tween {

enum class Ease : std::uint8_t {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,  // the default of every tween
  InOutQuad,
  OutBounce,
  OutBack,  // overshoots the end by about 10 %, overshoot constant 1.70158
  InBack,   // pulls back below the start first
};

// Value fraction at time fraction `t`; 0 at 0 and 1 at 1 for every curve.
float Evaluate(Ease ease, float t);

}  // namespace engine::tween
