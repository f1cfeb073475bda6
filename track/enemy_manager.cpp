/*
 * Runs the horde of an enemy stage. Start records the runners and their places, OnEnemy wakes a
 * random number of them from the front of the list, and OnMove sends those off. Enemy::Death
 * reports to TargetAttack, and the fall that reaches targetNum shows the gold box and starts the
 * cannon's fast mode, provided shots are left. The stage reset clears the count and puts the
 * runners back.
 */
#include "track/enemy_manager.hpp"

#include <algorithm>

#include "game/custom_event_manager.hpp"
#include "track/cannon_controller.hpp"

namespace ballgate {

void EnemyManager::Awake() { TakeSlot(instance, this); }

void EnemyManager::Start() {
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &EnemyManager::ResetEnemy);
  }
  // The last two children are not runners.
  const int n = std::max(transform().childCount() - 2, 0);
  if (n <= kMinWoken) {
    Log::Warning("EnemyManager: the roster holds " + std::to_string(n) + " runners; more than " +
                 std::to_string(kMinWoken) + " are needed");
  }
  // Slot i of both lists belongs to child i, which lets ResetEnemy pair a runner with its place.
  enemies.assign(static_cast<std::size_t>(n), nullptr);
  startPos.assign(static_cast<std::size_t>(n), Vector3(0.f));
  for (int i = 0; i < n; ++i) {
    Transform* child = transform().GetChild(i);
    enemies[static_cast<std::size_t>(i)] = child->gameObject().GetComponent<Enemy>();
    startPos[static_cast<std::size_t>(i)] = child->localPosition();
  }
}

void EnemyManager::OnEnemy() {
  const int n = static_cast<int>(enemies.size());
  // A short roster could never all fall, and the stage would end without the gold box.
  targetNum = std::min(Random::Range(kMinWoken, n), n);
  for (int i = 0; i < targetNum; ++i) {
    if (Enemy* e = enemies[static_cast<std::size_t>(i)].get()) e->gameObject().SetActive(true);
  }
}

void EnemyManager::OnMove() {
  for (int i = 0; i < targetNum && i < static_cast<int>(enemies.size()); ++i) {
    if (Enemy* e = enemies[static_cast<std::size_t>(i)].get()) e->MoveEnemy();
  }
}

void EnemyManager::TargetAttack() {
  targetCnt += 1;
  // With targetNum at 20, falls 1 to 19 end here.
  if (targetCnt < targetNum) return;
  CannonController* cannon = CannonController::instance.get();
  if (!cannon || cannon->ballCount == 0) return;  // out of shots: no gold box, no fast mode
  if (goldBox) goldBox->SetActive(true);
  cannon->OnFast();
}

void EnemyManager::ResetEnemy() {
  targetCnt = 0;
  for (std::size_t i = 0; i < enemies.size(); ++i) {
    if (Enemy* e = enemies[i].get()) {
      // Deactivating comes first because Enemy::OnDisable kills the run; a live run would carry
      // the runner off its restored place.
      e->gameObject().SetActive(false);
      e->transform().SetLocalPosition(startPos[i]);
    }
  }
}

}  // namespace ballgate
