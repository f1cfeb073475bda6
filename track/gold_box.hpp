#pragma once
// The reward chest shown when the castle breaks or the horde falls. It shakes while it waits,
// swells a little with every fast shot that hits it, and opens at the end of fast firing.
#include "engine/tween/tween.hpp"
#include "game/common.hpp"

namespace ballgate {

class GoldBox : public Behaviour {
 public:
  static inline Ref<GoldBox> instance;
  static constexpr float kResetScale = 0.3f;

  Vector3 addValue{0.016f, 0.016f, 0.016f};  // growth of the local scale per hit
  tween::Tween shakeTemp;                     // the waiting shake
  Quaternion startRot = QuaternionIdentity();  // world rotation at creation

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnTriggerEnter(Collider& other) override;

  // Opens the box (child 1 is the lid); also shows the stage-clear screen.
  void StopShake();
  void ResetGoldBox();
};

}  // namespace ballgate
