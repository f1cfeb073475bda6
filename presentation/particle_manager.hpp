#pragma once
// Fixed rings of ready-made effects (gate bursts, ball bursts, bullet hits), placed wherever
// gameplay asks. All 160 are made at creation; a spawn moves and shows the oldest one of its
// ring, and each effect plays when shown and hides itself when done.
#include <array>

#include "game/common.hpp"

namespace ballgate {

class ParticleManager : public Behaviour {
 public:
  static inline Ref<ParticleManager> instance;

  Ref<GameObject> wallCrash;  // template of a gate burst
  Ref<GameObject> ballCrash;  // template of a ball burst
  Ref<GameObject> bulletHit;  // template of a bullet hit
  std::array<Ref<Transform>, 10> wallEff;
  std::array<Ref<Transform>, 50> ballEffect;
  std::array<Ref<Transform>, 100> bulletEffect;
  int wallCnt = 0;
  int ballCnt = 0;
  int bulletCnt = 0;

  void Awake() override;

  void SpawnBallEffect(Vector3 spawnPos);
  void SpawnBulletEffect(Vector3 spawnPos);
  // A gate burst.
  void SpawnEffect(Vector3 spawnPos);
};

}  // namespace ballgate
