#pragma once
// The rotating cylinder that carries the gates.
#include "game/common.hpp"

namespace ballgate {

class WallRotator : public Behaviour {
 public:
  static inline Ref<WallRotator> instance;
  static constexpr int kCylinderPieces = 30;

  Ref<Transform> cylinderSet;  // child 0: the cylinder pieces

  void Awake() override;
  void StopRotator() {}
  // Shows the cylinder pieces a track of `_stageLength` segments needs (pieces 0..14 always stay).
  void CylinderOnOff(int _stageLength);
};

}  // namespace ballgate
