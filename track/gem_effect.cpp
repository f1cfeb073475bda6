/*
 * Caches the bodies, trails and rest positions of the gem children once, then throws the gems out
 * and puts them back on demand. The three arrays share the child index, so the children must keep
 * their order after Start. A burst enlarges the parent's scale, and the stage reset event brings
 * back scale, places and stillness for the next one.
 */
#include "track/gem_effect.hpp"

#include "game/custom_event_manager.hpp"

namespace ballgate {

void GemEffect::Awake() { TakeSlot(instance, this); }

void GemEffect::Start() {
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &GemEffect::ResetJems);
  }
  Transform& tr = transform();
  if (tr.childCount() < kGems) {
    Log::Warning("GemEffect: " + std::to_string(tr.childCount()) + " gems instead of " + std::to_string(kGems));
  }
  for (int i = 0; i < kGems && i < tr.childCount(); ++i) {
    Transform* gem = tr.GetChild(i);
    const auto k = static_cast<std::size_t>(i);
    jems[k] = gem->gameObject().GetComponent<Rigidbody>();
    jemsPos[k] = gem->localPosition();
    trails[k] = gem->childCount() > 0 ? gem->GetChild(0)->gameObject().GetComponent<TrailRenderer>() : nullptr;
  }
}

void GemEffect::OnJemEffect(int ballCnt) {
  Transform& tr = transform();
  // Added to the current scale, so growth starts afresh only after a reset: 20 shots then give 0.5
  // + 20 * 0.005 = 0.6, and trails 0.42 wide.
  tr.SetLocalScale(tr.localScale() + Vector3(1.f) * (static_cast<float>(ballCnt) * 0.005f));
  if (clearParticle) clearParticle->SetActive(true);
  // Two units below the gems' parent, so that the blast drives them upwards.
  const Vector3 centre = tr.position() + Vector3(0, -2, 0);
  const float width = tr.localScale().x * 0.7f;
  for (int i = 0; i < kGems && i < tr.childCount(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (TrailRenderer* trail = trails[k].get()) trail->startWidth = width;
    tr.GetChild(i)->gameObject().SetActive(true);
    if (Rigidbody* rb = jems[k].get()) {
      rb->AddExplosionForce(Random::Range(1000.f, 1300.f), centre, 7.f, 3.f, ForceMode::Force);
    }
  }
}

void GemEffect::ResetJems() {
  Transform& tr = transform();
  tr.SetLocalScale({kResetScale, kResetScale, kResetScale});
  for (int i = 0; i < kGems && i < tr.childCount(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    tr.GetChild(i)->gameObject().SetActive(false);
    if (Rigidbody* rb = jems[k].get()) {
      // Otherwise the motion of this burst would carry over into the next.
      rb->SetVelocity({0, 0, 0});
      rb->SetAngularVelocity({0, 0, 0});
    }
    tr.GetChild(i)->SetLocalPosition(jemsPos[k]);
  }
  if (clearParticle) clearParticle->SetActive(false);
}

}  // namespace ballgate
