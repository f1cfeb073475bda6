#pragma once
// The reward chest shown when the castle breaks or the horde falls. (For now only what the
// cannon calls.)
#include "game/common.hpp"

namespace ballgate {

class GoldBox : public Behaviour {
 public:
  static inline Ref<GoldBox> instance;

  void Awake() override { TakeSlot(instance, this); }
  // Opens the box; also shows the stage-clear screen.
  void StopShake();
};

}  // namespace ballgate
