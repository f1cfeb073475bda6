#pragma once
// Every screen over the 3D scene. (The operations the stage flow calls; the screens themselves
// come with the HUD work.)
#include "game/common.hpp"

namespace ballgate {

class UIManager : public Behaviour {
 public:
  static inline Ref<UIManager> instance;

  void Awake() override { TakeSlot(instance, this); }

  void SetGem(int /*_totalGem*/) {}
  void OnStartUI() {}
  void OffStartUI() {}
  void SetBullet(int /*_cnt*/) {}
  void OnCannonUI() {}
  void StartBulletCounting() {}
  void BulletCounting(float /*countValue*/) {}
  void OffCannonUI() {}
  void OnEndingSet() { ++endingShown; }
  void OffEndingSet() {}
  void OnFailUI() { ++failShown; }
  void OffFailUI() {}

  int endingShown = 0;  // how often the ending screen was raised
  int failShown = 0;  // how often the fail screen was raised
};

}  // namespace ballgate
