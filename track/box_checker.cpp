#include "track/box_checker.hpp"

#include <algorithm>

#include "engine/physics/physics.hpp"
#include "game/custom_event_manager.hpp"
#include "game/game_manager.hpp"
#include "presentation/feedback_manager.hpp"
#include "presentation/sound_manager.hpp"
#include "track/cannon_controller.hpp"
#include "track/castle_set.hpp"

namespace ballgate {
namespace {
constexpr int kStandingMask = 1 << CastleSet::kStandingLayer;
constexpr int kCountedLayer = 0;
}  // namespace

void BoxChecker::Awake() { TakeSlot(instance, this); }

void BoxChecker::Start() {
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &BoxChecker::ResetBoxChecker);
  }
}

void BoxChecker::OnTriggerEnter(Collider& other) {
  GameObject& box = other.gameObject();
  if (isClear || box.layer() != CastleSet::kStandingLayer) return;
  box.SetLayer(kCountedLayer);  // never counted again
  passCount += 1;
  if (auto* gm = GameManager::instance.get()) gm->AddStageGem(kBoxGem);
  if (auto* feedback = FeedbackManager::instance.get()) {
    // Over the box, or just over the platform's edge where it fell from when it has dropped far.
    Vector3 at = box.transform().position();
    at.y = std::max(at.y, transform().position().y - 1.f);
    feedback->PopScore(at, kBoxGem);
  }
  if (passCount < targetCount) return;
  // After the last shot the box still counts; the castle breaks at the first box counted while
  // shots remain.
  CannonController* cannon = CannonController::instance.get();
  if (!cannon || cannon->ballCount <= 0) return;
  Break();
}

void BoxChecker::Break() {
  isClear = true;
  PlaySfx(Sfx::CastleBreak);
  if (auto* feedback = FeedbackManager::instance.get()) feedback->CastleBreak();
  const Vector3 centre = transform().position();
  for (Collider* c : Physics::OverlapBox(centre, {5, 5, 5}, QuaternionIdentity(), kStandingMask)) {
    if (Rigidbody* rb = c->attachedRigidbody()) rb->AddExplosionForce(500.f, centre, 10.f, 0.f, ForceMode::Force);
  }
  if (goldBox) goldBox->SetActive(true);
  if (auto* cannon = CannonController::instance.get()) cannon->OnFast();
  if (auto* castles = CastleSet::instance.get()) castles->OnCrash();
}

void BoxChecker::ResetBoxChecker() {
  if (!isClear) return;  // the count carries over until the castle breaks
  isClear = false;
  passCount = 0;
}

}  // namespace ballgate
