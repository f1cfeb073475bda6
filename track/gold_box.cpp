#include "track/gold_box.hpp"

#include "engine/tween/shortcuts.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/custom_event_manager.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/sound_manager.hpp"
#include "presentation/ui_manager.hpp"

namespace ballgate {

using tween::Ease;

namespace {
constexpr float kHitPitch = 1.5f;  // the gold box rings higher than the castle's boxes
}  // namespace

void GoldBox::Awake() {
  TakeSlot(instance, this);
  startRot = transform().rotation();
  gameObject().SetActive(false);
}

// Runs when the box is first shown, so the listener comes before any reset it has to answer.
void GoldBox::Start() {
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &GoldBox::ResetGoldBox);
  }
}

void GoldBox::OnEnable() {
  // A shake left from a finish without an opening would fight the new one.
  shakeTemp.Kill();
  shakeTemp = tween::ShakeRotation(transform(), 10.f, {10.f, 10.f, 10.f}, 20, 20.f, false);
}

void GoldBox::OnTriggerEnter(Collider& other) {
  Bullet* bullet = other.GetComponent<Bullet>();
  if (!bullet) return;
  if (auto* fx = ParticleManager::instance.get()) fx->SpawnBulletEffect(bullet->transform().position());
  PlaySfx(Sfx::BoxHit, kHitPitch);
  tween::LocalScale(transform(), transform().localScale() + addValue, 0.04f).SetEase(Ease::OutBounce);
  if (auto* pool = BallPoolingManager::instance.get()) pool->RetrunBullet(*bullet);
}

void GoldBox::StopShake() {
  shakeTemp.Kill(false);
  shakeTemp = {};
  PlaySfx(Sfx::GoldBoxOpen);
  tween::Rotation(transform(), {20.f, 180.f, 0.f}, 0.4f).SetEase(Ease::OutBounce);
  if (transform().childCount() > 1) {
    tween::LocalRotation(*transform().GetChild(1), {-150.f, 0.f, 0.f}, 0.6f).SetEase(Ease::OutBounce);
  }
  if (auto* ui = UIManager::instance.get()) ui->OnEndingSet();
}

void GoldBox::ResetGoldBox() {
  transform().SetLocalScale({kResetScale, kResetScale, kResetScale});
  transform().SetRotation(startRot);
  if (transform().childCount() > 1) transform().GetChild(1)->SetLocalRotation(QuaternionIdentity());
  gameObject().SetActive(false);
}

}  // namespace ballgate
