#pragma once
// The horde of runners on enemy stages. (For now only what the goal line and cannon call.)
#include "game/common.hpp"

namespace ballgate {

class EnemyManager : public Behaviour {
 public:
  static inline Ref<EnemyManager> instance;

  void Awake() override { TakeSlot(instance, this); }
  void OnEnemy() {}
  void OnMove() {}
};

}  // namespace ballgate
