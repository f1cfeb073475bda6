#pragma once
// Keeps a gate's label upright while the tube turns, so every gate of a group reads the right way
// up wherever it stands on the ring. It runs after the rotator's drag in the same LateUpdate pass
// (the rotator registers first), so the label never lags a frame behind the turn.
#include "game/common.hpp"

namespace ballgate {

class UprightLabel : public Behaviour {
 public:
  Quaternion facing = QuaternionIdentity();  // world rotation to hold

  void OnEnable() override { seen_ = 0; }
  void LateUpdate() override {
    const std::uint64_t stamp = transform().changeStamp();
    if (stamp == seen_) return;
    transform().SetRotation(facing);
    seen_ = transform().changeStamp();
  }

 private:
  std::uint64_t seen_ = 0;
};

}  // namespace ballgate
