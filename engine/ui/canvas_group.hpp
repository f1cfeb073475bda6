#pragma once
// Multiplies the alpha of everything below it (nested groups multiply), and can make its
// subtree ignore presses or let touches through to what lies underneath.
#include <cmath>

#include "engine/core/component.hpp"

namespace engine {

class CanvasGroup : public Behaviour {
 public:
  float alpha() const { return alpha_; }
  // Clamped to 0..1; a value that is not a number is ignored.
  void SetAlpha(float a) {
    if (!std::isnan(a)) alpha_ = a < 0.f ? 0.f : a > 1.f ? 1.f : a;
  }
  // False: buttons below cannot be pressed (they still block touches).
  bool interactable = true;
  // False: nothing below takes raycasts, so touches fall through to lower UI or the world.
  bool blocksRaycasts = true;

 private:
  float alpha_ = 1.f;
};

}  // namespace engine
