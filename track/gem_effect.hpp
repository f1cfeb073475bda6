#pragma once
// The burst of 30 gems when the gold box opens. (For now only what the cannon calls.)
#include "game/common.hpp"

namespace ballgate {

class GemEffect : public Behaviour {
 public:
  static inline Ref<GemEffect> instance;

  void Awake() override { TakeSlot(instance, this); }
  void OnJemEffect(int /*ballCnt*/) {}
};

}  // namespace ballgate
