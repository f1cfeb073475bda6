#pragma once
// The horde of runners on enemy stages. The first ball at the goal wakes at least 30 of the
// roster, the first tap sets them running, and when all woken ones have fallen while the cannon
// still has shots, the gold box is shown and the cannon switches to fast mode.
#include <array>
#include <vector>

#include "engine/render/material.hpp"
#include "game/common.hpp"
#include "track/enemy.hpp"

namespace ballgate {

class EnemyManager : public Behaviour {
 public:
  static inline Ref<EnemyManager> instance;
  static constexpr int kMinWoken = 30;

  // The Enemy on each child except the last two, in child order.
  std::vector<Ref<Enemy>> enemies;
  std::vector<Vector3> startPos;
  std::array<MaterialPtr, 2> enemyMats;  // 0 alive, 1 dead
  Ref<GameObject> goldBox;
  int targetNum = 0;  // woken this stage
  int targetCnt = 0;  // fallen this stage

  void Awake() override;
  void Start() override;

  // Wakes the first `targetNum` runners, a random number of at least 30.
  void OnEnemy();
  // Sets the woken runners running.
  void OnMove();
  // Counts one fallen runner.
  void TargetAttack();
  const MaterialPtr& GetMat(bool isReset) const { return enemyMats[isReset ? 0 : 1]; }
  void ResetEnemy();
};

}  // namespace ballgate
