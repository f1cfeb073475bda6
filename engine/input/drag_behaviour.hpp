#pragma once
// Common frame of the drag components: a screen delta comes in (read from the fingers that pass
// the filter, or fed by a MultiFingerDrag), becomes a pending amount, and is applied with
// dampening (see DampFactor). Reading and moving happen in LateUpdate, so deltas fed from any
// Update land in the same frame. Disabled, the component neither takes deltas nor moves, and
// enabling it starts from nothing pending. Subclasses override the three steps.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/input/fingers.hpp"
#include "engine/input/multi_finger_drag.hpp"

namespace engine {

class DragBehaviour : public Behaviour {
 public:
  float dampening = 10.f;
  FingerFilter filter;
  // False: only deltas fed through OnDrag move it.
  bool readsInput = true;

  // Listener entry for a screen drag. Ignored while the component is not active and enabled.
  void OnDrag(Vector2 screenDelta);
  // Takes its deltas from `source` from now on instead of reading the fingers itself.
  void FeedFrom(MultiFingerDrag& source);

  void OnEnable() override;
  void LateUpdate() override;

 protected:
  // When enabled: drops whatever is pending.
  virtual void ResetDrag() = 0;
  // Turns a screen delta into a pending amount.
  virtual void ApplyDelta(Vector2 screenDelta) = 0;
  // Each frame while enabled: applies the share of the pending amount due in `dt` seconds.
  virtual void StepMovement(float dt) = 0;
};

}  // namespace engine
