/*
 * Takes one runner from waking to falling. MoveEnemy starts an endless run, and a bullet or the
 * EnemyDie zone ends it through Death, which reports the fall to EnemyManager. The bullet path
 * alone also hands the ball back to the pool and adds gems. Enabling the object undoes what Death
 * changed, so the same runner can serve again in a later stage.
 */
#include "track/enemy.hpp"

#include "engine/tween/shortcuts.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/game_manager.hpp"
#include "presentation/feedback_manager.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/sound_manager.hpp"
#include "track/enemy_manager.hpp"

namespace ballgate {

namespace {
constexpr int kHitGem = 10;
constexpr float kHitPitch = 0.75f;  // a runner knocked down: duller than a box
}

void Enemy::Awake() {
  myBox = GetComponent<BoxCollider>();
  myAnim = GetComponent<Animator>();
}

void Enemy::OnEnable() {
  if (myAnim) myAnim->Rebind();
  if (myBox) myBox->SetEnabled(true);
  if (mySkin && EnemyManager::instance) mySkin->SetMaterial(EnemyManager::instance->GetMat(true));
}

void Enemy::OnDisable() {
  runTw.Kill();
  runTw = {};
}

void Enemy::OnTriggerEnter(Collider& other) {
  Bullet* bullet = other.GetComponent<Bullet>();
  if (!bullet) return;
  if (auto* fx = ParticleManager::instance.get()) fx->SpawnBulletEffect(bullet->transform().position());
  PlaySfx(Sfx::BoxHit, kHitPitch);
  if (auto* pool = BallPoolingManager::instance.get()) pool->RetrunBullet(*bullet);
  if (auto* gm = GameManager::instance.get()) gm->AddStageGem(kHitGem);
  if (auto* feedback = FeedbackManager::instance.get()) feedback->PopScore(transform().position() + Vector3(0, 2.f, 0), kHitGem);
  Death();
}

void Enemy::MoveEnemy() {
  runTw.Kill();  // a second run on top of the first could never be stopped
  Transform& tr = transform();
  // The loop time is drawn once per run, so a runner keeps its own pace of about 5 to 6.7 units
  // per second. From z = 10 its loops end at 9, 8, 7 and so on.
  runTw = tween::LocalZ(tr, tr.localPosition().z - 1.f, Random::Range(0.15f, 0.2f))
              .SetEase(tween::Ease::Linear)
              .SetLoops(-1, tween::LoopType::Incremental);
}

void Enemy::Death() {
  if (myBox) myBox->SetEnabled(false);
  if (mySkin && EnemyManager::instance) mySkin->SetMaterial(EnemyManager::instance->GetMat(false));
  if (myAnim) myAnim->SetTrigger("Die");
  // The last fall needed can switch the cannon to fast mode inside this call.
  if (auto* manager = EnemyManager::instance.get()) manager->TargetAttack();
  runTw.Kill(false);
  runTw = {};
}

void EnemyDie::OnTriggerEnter(Collider& other) {
  if (auto* enemy = other.GetComponent<Enemy>()) enemy->Death();
}

}  // namespace ballgate
