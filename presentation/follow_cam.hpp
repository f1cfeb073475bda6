#pragma once
// The camera that trails a ball, frames the cannon end and snaps back on reset.
// (For now only what the track calls.)
#include "game/common.hpp"

namespace ballgate {

class FollowCam : public Behaviour {
 public:
  static inline Ref<FollowCam> instance;

  Ref<Transform> target;
  Ref<Transform> firstTarget;
  Ref<Transform> endingTarget;

  void Awake() override { TakeSlot(instance, this); }

  void SetTarget(Transform& tr) { target = &tr; }
  void NewTarget() {}
  void EndingCam() {}
  void GoldBoxCam() {}
  void ResetCam() { target = firstTarget; }
};

}  // namespace ballgate
