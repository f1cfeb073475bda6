#include "track/wall_rotator.hpp"

namespace ballgate {

void WallRotator::Awake() {
  TakeSlot(instance, this);
  cylinderSet = transform().GetChild(0);
}

void WallRotator::CylinderOnOff(int _stageLength) {
  if (!cylinderSet) return;
  Transform& pieces = *cylinderSet;
  const int n = 3 * _stageLength;
  auto piece = [&](int i) -> GameObject* {
    Transform* t = pieces.GetChild(i);
    return t ? &t->gameObject() : nullptr;
  };
  if (n >= 16) {
    for (int i = 15; i < n && i < kCylinderPieces; ++i) {
      if (GameObject* p = piece(i)) p->SetActive(true);
    }
    if (n >= kCylinderPieces) return;
  }
  for (int i = n; i < kCylinderPieces; ++i) {
    if (GameObject* p = piece(i)) p->SetActive(false);
  }
}

}  // namespace ballgate
