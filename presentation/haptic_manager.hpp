#pragma once
// Haptic impacts and tick loops. (For now only the operations others call.)
#include "game/common.hpp"

namespace ballgate {

class HapticManager : public Behaviour {
 public:
  static inline Ref<HapticManager> instance;
  bool isOn = true;

  void Awake() override { TakeSlot(instance, this); }

  void OnHaptic() { isOn = true; }
  void OffHaptic() { isOn = false; }
  void OnMediumHaptic() {}
  void OnLightHaptic() {}
  void OnFireHaptic() {}
  void OffFireHaptic() {}
  void OnFastHaptic() {}
  void OffFastHaptic() {}
};

}  // namespace ballgate
