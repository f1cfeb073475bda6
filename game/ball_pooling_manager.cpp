/*
 * Keeps balls and shots in circulation without creating them during play. Awake fills two queues
 * with copies, the Get methods pop from them, and timers, hits or a stage reset send objects back
 * through the Return methods. Each object's queued flag guards against a second push. GetBall and
 * ReturnBall also move ballCnt, and a return that brings it to zero or below opens the fail screen
 * unless the cannon reports a goal.
 */
#include "game/ball_pooling_manager.hpp"

#include "game/custom_event_manager.hpp"
#include "game/start_ball_set.hpp"
#include "presentation/follow_cam.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/sound_manager.hpp"
#include "presentation/ui_manager.hpp"
#include "track/cannon_controller.hpp"

namespace ballgate {

// --- BallState -------------------------------------------------------------------------------

void BallState::OnEnable() { StartRoutine(RadiusScale()); }
void BallState::OnDisable() { StopAllRoutines(); }

Routine BallState::RadiusScale() {
  for (int i = 0; i < 8; ++i) {
    if (myCol) myCol->SetRadius(myCol->radius() + 0.005f);
    co_await wait;
  }
}

void BallState::SetBallStateValue(Vector3 pos, Vector3 vel, int newLevel) {
  if (newLevel != 0) mulLevel = newLevel;
  transform().SetPosition(pos);
  if (myRb) myRb->SetVelocity(vel);
}

// Undoes the radius growth and the disabled collider; the layer that OffCollider changed is
// restored by ReturnBall instead.
void BallState::ResetBall() {
  mulLevel = 0;
  if (myCol) {
    myCol->SetRadius(kResetRadius);
    myCol->SetEnabled(true);
  }
  if (myRb) myRb->SetVelocity({0, 0, 0});
}

// The object itself stays active, because hiding it would run OnDisable and stop the delay started
// here.
void BallState::OffCollider() {
  gameObject().SetLayer(0);
  if (myCol) myCol->SetEnabled(false);
  StartRoutine(ActiveOffDelay());
}

Routine BallState::ActiveOffDelay() {
  co_await Wait{1.5f};
  if (auto* fx = ParticleManager::instance.get()) fx->SpawnBallEffect(transform().position());
  // ReturnBall hides the ball, and its OnDisable stops this routine too, so this call comes last.
  if (auto* pool = BallPoolingManager::instance.get()) pool->ReturnBall(*this);
}

// --- Bullet ----------------------------------------------------------------------------------

void Bullet::OnEnable() { StartRoutine(OffDelay()); }
void Bullet::OnDisable() { StopAllRoutines(); }

// Brings back a shot that hit no castle box within 2 s. An earlier hit hides the shot, and
// OnDisable then cancels this timer.
Routine Bullet::OffDelay() {
  co_await Wait{2.f};
  if (auto* pool = BallPoolingManager::instance.get()) pool->RetrunBullet(*this);
}

void Bullet::OnCollisionEnter(const Collision& collision) {
  // Contact with other layers changes nothing here; the shot flies on until its timer ends.
  if (!collision.gameObject || collision.gameObject->layer() != kCastleLayer) return;
  if (auto* fx = ParticleManager::instance.get()) fx->SpawnBulletEffect(transform().position());
  PlaySfx(Sfx::BoxHit);
  if (myRb) myRb->SetVelocity({0, 0, 0});
  if (auto* pool = BallPoolingManager::instance.get()) pool->RetrunBullet(*this);
}

void Bullet::ResetBullet() {
  if (myRb) myRb->SetVelocity({0, 0, 0});
}

// --- BallPoolingManager ----------------------------------------------------------------------

void BallPoolingManager::Awake() {
  Application::targetFrameRate = 60;
  TakeSlot(instance, this);
  ballQueue.Reserve(kBallPoolSize);
  bulletQueue.Reserve(kBulletPoolSize);
  if (ball) {
    for (int i = 0; i < kBallPoolSize; ++i) {
      // Copies are made children of this object because WarmRoutineFrames and ResetBallManager
      // find them by walking its children.
      GameObject& copy = Instantiate(*ball, {0, 0, 0}, QuaternionIdentity(), &transform());
      if (auto* state = copy.GetComponent<BallState>()) {
        state->queued = true;
        ballQueue.Push(Ref<BallState>(state));
      }
    }
  }
  if (bullet) {
    for (int i = 0; i < kBulletPoolSize; ++i) {
      GameObject& copy = Instantiate(*bullet, {0, 0, 0}, QuaternionIdentity(), &transform());
      if (auto* shot = copy.GetComponent<Bullet>()) {
        shot->queued = true;
        bulletQueue.Push(Ref<Bullet>(shot));
      }
    }
  }
  WarmRoutineFrames();
}

void BallPoolingManager::WarmRoutineFrames() {
  // Every ball may grow its collider at once and every one may drop into holes together (a doubled
  // stream taken over a ring of holes): making (and dropping) their routines once now leaves the
  // frames in the engine's pool for play.
  std::vector<Routine> warm;
  // Two routines per ball and one per shot: 2 * 1000 + 200 = 2200 entries.
  warm.reserve(2 * kBallPoolSize + kBulletPoolSize);
  for (int i = 0; i < transform().childCount(); ++i) {
    GameObject& child = transform().GetChild(i)->gameObject();
    if (auto* state = child.GetComponent<BallState>()) {
      warm.push_back(state->RadiusScale());
      warm.push_back(state->ActiveOffDelay());
    } else if (auto* shot = child.GetComponent<Bullet>()) {
      warm.push_back(shot->OffDelay());
    }
  }
}

void BallPoolingManager::Start() {
  ballCnt = StartBallSet::instance ? StartBallSet::instance->startBallCount : 0;
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &BallPoolingManager::ResetBallManager);
  }
}

// Skips references whose ball has been destroyed, and raises the count only when a live one is
// handed out.
BallState* BallPoolingManager::GetBall() {
  while (!ballQueue.empty()) {
    Ref<BallState> b = ballQueue.Pop();
    if (BallState* s = b.get()) {
      s->queued = false;
      ballCnt += 1;
      return s;
    }
  }
  return nullptr;
}

void BallPoolingManager::ReturnBall(BallState& r_ball) {
  ballCnt -= 1;
  r_ball.gameObject().SetActive(false);
  // Hidden first, so the camera's search for another ball passes this one by.
  if (auto* cam = FollowCam::instance.get()) cam->TargetLost(r_ball.transform());
  r_ball.gameObject().SetLayer(BallState::kBallLayer);
  r_ball.ResetBall();
  // Start balls count towards ballCnt but never join the queue, so GetBall cannot hand them out.
  if (!r_ball.isStartBall) {
    if (r_ball.queued) {
      // Queued twice, the same ball would be handed out twice.
      Log::Warning("ReturnBall: " + r_ball.gameObject().name() + " is already in the pool");
    } else {
      r_ball.queued = ballQueue.Push(Ref<BallState>(&r_ball));
    }
  }
  // With one ball left, its return brings the count to 0 and the stage fails, unless GoalCheck is
  // true.
  const bool goal = CannonController::instance && CannonController::instance->GoalCheck();
  if (ballCnt <= 0 && !goal) {
    if (auto* ui = UIManager::instance.get()) ui->OnFailUI();
  }
}

Bullet* BallPoolingManager::GetBullet() {
  while (!bulletQueue.empty()) {
    Ref<Bullet> b = bulletQueue.Pop();
    if (Bullet* s = b.get()) {
      s->queued = false;
      return s;
    }
  }
  return nullptr;
}

void BallPoolingManager::RetrunBullet(Bullet& r_bullet) {
  r_bullet.gameObject().SetActive(false);
  r_bullet.ResetBullet();
  if (r_bullet.queued) return;  // a second return in the same step: already back
  // The flag takes the result of Push, so it is set only when the push reports success.
  r_bullet.queued = bulletQueue.Push(Ref<Bullet>(&r_bullet));
}

// Sets the count rather than adding to it; without a StartBallSet it stays as it is.
void BallPoolingManager::BallCountUp() {
  ballCnt = StartBallSet::instance ? StartBallSet::instance->startBallCount : ballCnt;
}

void BallPoolingManager::ResetBallManager() {
  for (int i = 0; i < kBallPoolSize && i < transform().childCount(); ++i) {
    GameObject& child = transform().GetChild(i)->gameObject();
    // Hidden balls are passed over, since ReturnBall would lower the count for them as well.
    if (!child.activeSelf()) continue;
    if (auto* state = child.GetComponent<BallState>()) ReturnBall(*state);
  }
  // Set after the loop, because each ReturnBall above has lowered the count.
  ballCnt = StartBallSet::instance ? StartBallSet::instance->startBallCount : 0;
}

}  // namespace ballgate
