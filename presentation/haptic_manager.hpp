#pragma once
// Haptic feedback: a medium impact when a ball first passes a plus or multiply gate, a light tick
// every 0.2 s while the cannon fires and every 0.05 s in fast mode, and a medium impact when fast
// firing ends. The option panel's switch turns it on and off (`isOn`).
#include "engine/input/haptics.hpp"
#include "game/common.hpp"

namespace ballgate {

class HapticManager : public Behaviour {
 public:
  static inline Ref<HapticManager> instance;

  bool isOn = true;
  const Wait fireWait{0.2f};
  const Wait fastWait{0.05f};
  // The running tick loop; both loops share it.
  RoutineHandle coTemp;

  void Awake() override;

  void OnHaptic() { isOn = true; }
  void OffHaptic() { isOn = false; }
  void OnMediumHaptic();
  // A medium impact as well: the game never asks for a light single impact.
  void OnLightHaptic();
  void OnFireHaptic();
  void OffFireHaptic();
  void OnFastHaptic();
  // Stops the loop, then one medium impact.
  void OffFastHaptic();

 private:
  void StartLoop(const Wait& wait);
  Routine TickLoop(const Wait& wait);
};

}  // namespace ballgate
