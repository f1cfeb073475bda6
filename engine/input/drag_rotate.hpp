#pragma once
// Turns its transform about an axis by the horizontal drag of the fingers that pass its filter.
// The drag adds to a pending angle that is applied with dampening (see DampFactor), so a flick
// keeps turning the object a little after the finger stops. Disabled, it neither reads nor
// turns; enabling it drops whatever was pending.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/input/fingers.hpp"
#include "engine/input/multi_finger_drag.hpp"

namespace engine {

class DragRotate : public Behaviour {
 public:
  Vector3 axis{0, 0, 1};
  // World axis (true) or the object's own local axis (false).
  bool worldAxis = true;
  // Degrees per window pixel of horizontal drag; negative turns the other way.
  float degreesPerPixel = 0.25f;
  float dampening = 10.f;
  FingerFilter filter;
  // False: only deltas fed through OnDrag (for example from a MultiFingerDrag) turn it.
  bool readsInput = true;

  // Adds a screen drag (only its x counts). Ignored while the component is not active and enabled.
  void OnDrag(Vector2 screenDelta);
  // Takes its deltas from `source` from now on instead of reading the fingers itself.
  void FeedFrom(MultiFingerDrag& source);
  float pendingDegrees() const { return pending_; }

  void OnEnable() override;
  // Reads the fingers and moves in LateUpdate, so deltas fed from any Update land the same frame.
  void LateUpdate() override;

 private:
  float pending_ = 0;
};

}  // namespace engine
