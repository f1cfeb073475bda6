#pragma once
// Moves its transform in world space by a screen drag: the delta (d1, d2) becomes the offset
// (axisA·d1 + axisB·d2)·gain, added to a pending offset and applied with dampening (see
// DragBehaviour for the frame). Game components extend it by overriding the three steps: the
// set-up when enabled, the delta input and the per-frame movement.
#include "engine/core/math.hpp"
#include "engine/input/drag_behaviour.hpp"

namespace engine {

class DragTranslate : public DragBehaviour {
 public:
  Vector3 axisA{1, 0, 0};
  Vector3 axisB{0, 1, 0};
  float gain = 0.01f;  // world units per window pixel

  Vector3 pendingOffset() const { return pending_; }

 protected:
  void ResetDrag() override { pending_ = Vector3(0.f); }
  void ApplyDelta(Vector2 screenDelta) override { pending_ += (axisA * screenDelta.x + axisB * screenDelta.y) * gain; }
  void StepMovement(float dt) override;

  Vector3 pending_{0.f};
};

}  // namespace engine
