#pragma once
// Fixed rings of effects placed wherever gameplay asks.
#include "game/common.hpp"

namespace ballgate {

class ParticleManager : public Behaviour {
 public:
  static inline Ref<ParticleManager> instance;

  void Awake() override { TakeSlot(instance, this); }

  void SpawnBallEffect(Vector3 /*spawnPos*/) {}
  void SpawnBulletEffect(Vector3 /*spawnPos*/) {}
  void SpawnEffect(Vector3 /*spawnPos*/) {}
};

}  // namespace ballgate
