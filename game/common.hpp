#pragma once
// Shared by every game class: the engine's names, and the singleton slot rule.
#include <string>

#include "engine/core/engine.hpp"

namespace ballgate {
using namespace engine;

// Physics layers of the game scene.
inline constexpr int kBallLayer = 9;     // live balls
inline constexpr int kShotLayer = 10;
inline constexpr int kCastleLayer = 11;  // boxes of a standing castle
inline constexpr int kGemLayer = 12;
inline constexpr int kBallMask = 1 << kBallLayer;

// Takes a class-wide slot when it holds nothing or an object the engine has destroyed.
// The slot is never cleared; a second instance stays alive outside it.
template <class T>
bool TakeSlot(Ref<T>& slot, T* self) {
  if (slot == nullptr) {
    slot = self;
    return true;
  }
  return false;
}

// Stored progress is outside input: a value outside [lo, hi] is treated as absent.
inline int ReadStoredInt(const char* key, int defaultValue, int lo, int hi) {
  int v = Prefs::GetInt(key, defaultValue);
  if (v < lo || v > hi) {
    Log::Warning(std::string("Stored ") + key + " = " + std::to_string(v) + " is out of range " + std::to_string(lo) +
                 ".." + std::to_string(hi) + "; using " + std::to_string(defaultValue));
    return defaultValue;
  }
  return v;
}

}  // namespace ballgate
