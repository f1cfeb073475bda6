/*
 * Starts the cannon phase on the first ball of a stage and hands each ball over to the pool. The
 * isFirst flag splits the two jobs, and the stage reset event arms it again.
 */
#include "track/goal_line.hpp"

#include "game/ball_pooling_manager.hpp"
#include "game/custom_event_manager.hpp"
#include "presentation/follow_cam.hpp"
#include "track/cannon_controller.hpp"
#include "track/enemy_manager.hpp"

namespace ballgate {

void GoalLine::Start() {
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &GoalLine::ResetGoalLine);
  }
}

void GoalLine::OnTriggerEnter(Collider& other) {
  BallState* ball = other.gameObject().GetComponent<BallState>();
  if (!ball) return;
  if (isFirst) {
    isFirst = false;
    if (auto* cam = FollowCam::instance.get()) cam->EndingCam();
    auto* cannon = CannonController::instance.get();
    EnemyManager* enemies = ActiveEnemyManager();
    // No active enemy manager means a stage without runners; the cannon learns this before
    // StartFire.
    if (cannon) cannon->SetIsEnemy(enemies != nullptr);
    if (enemies) enemies->OnEnemy();
    // Loaded before this ball is returned: it counts as a shot too.
    if (cannon) cannon->StartFire();
  }
  if (auto* pool = BallPoolingManager::instance.get()) pool->ReturnBall(*ball);
}

}  // namespace ballgate
