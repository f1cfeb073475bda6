#pragma once
// Moves its transform in world space by a screen drag: the delta (d1, d2) becomes the offset
// (axisA·d1 + axisB·d2)·gain, which is added to a pending offset and applied with dampening (see
// DampFactor). Game components extend it by overriding the three virtual steps: the set-up when
// enabled, the delta input and the per-frame movement.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/input/fingers.hpp"
#include "engine/input/multi_finger_drag.hpp"

namespace engine {

class DragTranslate : public Behaviour {
 public:
  Vector3 axisA{1, 0, 0};
  Vector3 axisB{0, 1, 0};
  float gain = 0.01f;  // world units per window pixel
  float dampening = 10.f;
  FingerFilter filter;
  // False: only deltas fed through OnDrag (for example from a MultiFingerDrag) move it.
  bool readsInput = true;

  // Listener entry for a screen drag. Ignored while the component is not active and enabled.
  void OnDrag(Vector2 screenDelta);
  // Takes its deltas from `source` from now on instead of reading the fingers itself.
  void FeedFrom(MultiFingerDrag& source);
  Vector3 pendingOffset() const { return pending_; }

  void OnEnable() override;
  // Reads the fingers and moves in LateUpdate, so deltas fed from any Update land the same frame.
  void LateUpdate() override;

 protected:
  // When enabled: drops the pending offset.
  virtual void ResetDrag();
  // Turns a screen delta into pending world offset.
  virtual void ApplyDelta(Vector2 screenDelta);
  // Each frame while enabled: moves by the share of the pending offset due in `dt` seconds.
  virtual void StepMovement(float dt);

  Vector3 pending_{0.f};
};

}  // namespace engine
