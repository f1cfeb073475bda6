#include "presentation/haptic_manager.hpp"

namespace ballgate {

void HapticManager::Awake() {
  TakeSlot(instance, this);
  Haptics::Probe();  // look for the device at load, not at the first impact in play
}

void HapticManager::OnMediumHaptic() {
  if (isOn) Haptics::Impact(HapticImpact::Medium, false);
}

void HapticManager::OnLightHaptic() {
  if (isOn) Haptics::Impact(HapticImpact::Medium, false);
}

void HapticManager::OnFireHaptic() {
  if (isOn) StartLoop(fireWait);
}

void HapticManager::OnFastHaptic() {
  if (isOn) StartLoop(fastWait);
}

void HapticManager::OffFireHaptic() {
  if (coTemp) StopRoutine(coTemp);
}

void HapticManager::OffFastHaptic() {
  if (coTemp) StopRoutine(coTemp);
  OnMediumHaptic();
}

void HapticManager::StartLoop(const Wait& wait) {
  // A loop replaced in the shared handle could never be stopped and would tick for ever.
  if (coTemp) StopRoutine(coTemp);
  coTemp = StartRoutine(TickLoop(wait));
}

// Once started, the loop ignores `isOn`: the cannon's Off call ends it.
Routine HapticManager::TickLoop(const Wait& wait) {
  while (true) {
    Haptics::Impact(HapticImpact::Light, false);
    co_await wait;
  }
}

}  // namespace ballgate
