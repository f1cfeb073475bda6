#pragma once
// Which fingers a touch component listens to, and what they did this frame.
#include "engine/core/math.hpp"

namespace engine {

struct FingerFilter {
  // Fingers that went down on a UI element (a button, a panel) do not drag the world.
  bool ignoreStartedOverUI = true;
  // Exactly this many passing fingers, or none pass; 0 takes any number.
  int requiredFingerCount = 0;
};

struct FingerFrame {
  int count = 0;              // fingers that pass: held now or lifted this frame, not cancelled
  Vector2 delta{0.f};         // their average movement this frame, in window pixels
  Vector2 screenFrom{0.f};    // their average position before this frame's movement
  Vector2 screenTo{0.f};      // and after it
};

FingerFrame GatherFingers(const FingerFilter& filter);

// Share of a pending drag applied in a frame of `dt` seconds: 1 − e^(−dampening·dt), so a higher
// dampening follows the finger faster and the whole drag is always used up in the end.
// A negative dampening applies the pending drag at once.
float DampFactor(float dampening, float dt);

}  // namespace engine
