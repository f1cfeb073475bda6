#include "track/cannon_controller.hpp"

#include "engine/input/input.hpp"
#include "engine/tween/shortcuts.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/custom_event_manager.hpp"
#include "game/game_manager.hpp"
#include "presentation/follow_cam.hpp"
#include "presentation/haptic_manager.hpp"
#include "presentation/sound_manager.hpp"
#include "presentation/ui_manager.hpp"
#include "track/enemy_manager.hpp"
#include "track/gem_effect.hpp"
#include "track/gold_box.hpp"

namespace ballgate {

EnemyManager* ActiveEnemyManager() {
  EnemyManager* enemies = EnemyManager::instance.get();
  return enemies && enemies->gameObject().activeInHierarchy() ? enemies : nullptr;
}

void CannonController::Awake() { TakeSlot(instance, this); }

void CannonController::Start() {
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &CannonController::ResetCannonController);
  }
  if (Transform* target = targetPoint.get()) {
    targetDrag = target->gameObject().GetComponent<AimPointDrag>();
    targetPointStartPos = target->localPosition();
  }
}

void CannonController::StartFire() {
  isGoal = true;
  ballCount = BallPoolingManager::instance ? BallPoolingManager::instance->GetTotalBallCount() : 0;
  if (auto* ui = UIManager::instance.get()) ui->SetBullet(ballCount);
  if (ActiveEnemyManager() && targetPoint) {
    Vector3 p = targetPoint->localPosition();
    p.y = 0.f;
    targetPoint->SetLocalPosition(p);
  }
  StartRoutine(CustomUpdate());
}

Routine CannonController::CustomUpdate() {
  if (Transform* target = targetPoint.get()) {
    tween::LookAt(transform(), target->position(), 0.95f).SetEase(tween::Ease::InSine);
  }
  co_await Wait{1.f};
  if (auto* ui = UIManager::instance.get()) ui->OnCannonUI();
  while (true) {
    if (!isTouch && Input::GetMouseButtonDown(0)) {
      isTouch = true;
      if (ParticleSystem* fx = cannonEffect.get()) {
        // Still shown from an earlier stage, showing it again would not restart it.
        if (fx->gameObject().activeSelf()) fx->Play();
        else fx->gameObject().SetActive(true);
      }
      if (auto* ui = UIManager::instance.get()) ui->StartBulletCounting();
      StartRoutine(FireDelay());
      if (auto* haptic = HapticManager::instance.get()) haptic->OnFireHaptic();
      if (auto* enemies = ActiveEnemyManager()) enemies->OnMove();
    }
    if (Transform* target = targetPoint.get()) transform().LookAt(target->position());
    co_await NextFrame{};
  }
}

void CannonController::Shoot(float recoilSeconds, bool flatten) {
  PlaySfx(Sfx::CannonShot);
  if (Transform* body = cannonBody.get()) {
    // A pulse still running would be read as the next one's rest scale and shrink the barrel.
    recoilTw.Kill(true);
    recoilTw = tween::LocalScaleZ(*body, 0.75f, recoilSeconds)
                   .SetEase(tween::Ease::Linear)
                   .SetLoops(2, tween::LoopType::Yoyo);
  }
  auto* pool = BallPoolingManager::instance.get();
  Bullet* shot = pool ? pool->GetBullet() : nullptr;
  if (!shot) return;  // the pool is sized so that this does not happen at these rates
  const Vector3 origin = transform().position();
  shot->transform().SetPosition(origin);
  shot->transform().SetLocalScale({3, 3, 3});
  shot->gameObject().SetActive(true);
  const Vector3 aim = targetPoint ? targetPoint->position() : origin + transform().forward();
  Vector3 d = SafeNormalize(aim + Vector3(0, 0.1f, 0) - origin);
  if (flatten) d = {d.x, 0.f, d.z};  // not normalised again
  if (Rigidbody* rb = shot->myRb.get()) rb->AddForce(d * kShotForce, ForceMode::Force);
}

Routine CannonController::FireDelay() {
  if (AimPointDrag* drag = targetDrag.get()) {
    drag->SetEnabled(true);  // which gives it its drag axes back
    // Fast mode that began before the first tap keeps the aim on the gold box.
    if (isFast) drag->GoldBoxDir();
  }
  SetWaitingMarkerShown(false);
  // Fast mode is tested before the count: a switch during the last normal shot's wait finds no
  // shot left, and must still open the gold box and end the stage.
  while (!isFast && ballCount >= 1) {
    Shoot(0.049f, isEnemy);
    if (auto* ui = UIManager::instance.get()) ui->BulletCounting(1.f);
    co_await Wait{kNormalInterval};
    ballCount -= 1;
  }
  if (isFast) {
    textValue = 1.f;
    if (ballCount > kMaxFastShots) {
      // Fewer shots, each worth more: the counter still runs down by the full count.
      textValue = static_cast<float>(ballCount) * 0.02f;
      ballCount = kMaxFastShots;
    }
    ballCntTemp = ballCount;
    while (ballCount > 0) {
      Shoot(0.01f, false);
      if (auto* ui = UIManager::instance.get()) ui->BulletCounting(textValue);
      co_await Wait{kFastInterval};
      ballCount -= 1;
    }
    if (auto* box = GoldBox::instance.get()) box->StopShake();  // also the stage-clear screen
    if (auto* gems = GemEffect::instance.get()) gems->OnJemEffect(ballCntTemp);
    if (auto* cam = FollowCam::instance.get()) cam->GoldBoxCam();
  }
  auto* haptic = HapticManager::instance.get();
  if (isFast) {
    if (haptic) haptic->OffFastHaptic();
  } else {
    if (auto* ui = UIManager::instance.get()) ui->OnEndingSet();
    if (haptic) haptic->OffFireHaptic();
  }
  if (AimPointDrag* drag = targetDrag.get()) drag->SetEnabled(false);
  if (auto* ui = UIManager::instance.get()) ui->OffCannonUI();
  if (ParticleSystem* fx = cannonEffect.get()) fx->Stop();
}

void CannonController::OnFast() {
  if (AimPointDrag* drag = targetDrag.get()) drag->GoldBoxDir();
  isFast = true;
  if (Transform* target = targetPoint.get()) target->SetPosition({0.f, 2.f, target->position().z});
  if (auto* gm = GameManager::instance.get()) gm->AddStageGem(ballCount + kFastBonusGems);
  if (auto* haptic = HapticManager::instance.get()) {
    haptic->OffFireHaptic();
    haptic->OnFastHaptic();
  }
}

void CannonController::ResetCannonController() {
  StopAllRoutines();
  SetWaitingMarkerShown(true);
  isFast = isGoal = isTouch = false;
  ballCount = 0;
  transform().SetRotation(QuaternionIdentity());
  if (Transform* target = targetPoint.get()) target->SetLocalPosition(targetPointStartPos);
}

void CannonController::SetWaitingMarkerShown(bool shown) {
  Transform* parent = transform().parent();
  Transform* marker = parent ? parent->GetChild(1) : nullptr;
  if (marker) marker->gameObject().SetActive(shown);
}

}  // namespace ballgate
