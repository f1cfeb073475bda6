#pragma once
// Turns its transform about an axis by the horizontal drag (see DragBehaviour for the frame).
// A flick keeps turning the object a little after the finger stops, as the dampening lets the
// pending angle run out.
#include "engine/core/math.hpp"
#include "engine/input/drag_behaviour.hpp"

namespace engine {

class DragRotate : public DragBehaviour {
 public:
  Vector3 axis{0, 0, 1};
  // World axis (true) or the object's own local axis (false).
  bool worldAxis = true;
  // Degrees per window pixel of horizontal drag; negative turns the other way.
  float degreesPerPixel = 0.25f;

  float pendingDegrees() const { return pending_; }

 protected:
  void ResetDrag() override { pending_ = 0; }
  void ApplyDelta(Vector2 screenDelta) override { pending_ += screenDelta.x * degreesPerPixel; }
  void StepMovement(float dt) override;

  float pending_ = 0;
};

}  // namespace engine
