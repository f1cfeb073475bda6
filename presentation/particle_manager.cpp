/*
 * Shows short effects from three rings of objects made in advance, so spawning one creates
 * nothing. Awake clones the templates under this object; after that each spawn moves the next
 * object of its ring into place and activates it.
 */
#include "presentation/particle_manager.hpp"

namespace ballgate {
namespace {

// Fills a ring with copies of `original`; names the field in `missing` when there is no template.
template <std::size_t N>
void FillRing(Transform& parent, const Ref<GameObject>& original, const char* field,
              std::array<Ref<Transform>, N>& ring, std::string& missing) {
  // The ring then stays empty, and Place passes over its empty slots.
  if (!original) {
    missing += missing.empty() ? field : std::string(", ") + field;
    return;
  }
  for (auto& slot : ring) slot = &Instantiate(*original, {0, 0, 0}, QuaternionIdentity(), &parent).transform();
}

template <std::size_t N>
void Place(std::array<Ref<Transform>, N>& ring, int& counter, Vector3 spawnPos) {
  // Wraps to the first slot after the last: with 4 slots the counter goes 3, 4, then back to 0.
  // The oldest effect is reused even if it is still showing.
  if (counter > static_cast<int>(N) - 1 || counter < 0) counter = 0;
  if (Transform* effect = ring[static_cast<std::size_t>(counter)].get()) {
    effect->SetPosition(spawnPos);
    effect->gameObject().SetActive(true);
  }
  counter += 1;
}

}  // namespace

void ParticleManager::Awake() {
  TakeSlot(instance, this);
  std::string missing;
  FillRing(transform(), wallCrash, "wallCrash", wallEff, missing);
  FillRing(transform(), ballCrash, "ballCrash", ballEffect, missing);
  FillRing(transform(), bulletHit, "bulletHit", bulletEffect, missing);
  if (!missing.empty()) Log::Warning("ParticleManager: no template for " + missing + "; those effects are not shown");
}

void ParticleManager::SpawnBallEffect(Vector3 spawnPos) { Place(ballEffect, ballCnt, spawnPos); }
void ParticleManager::SpawnBulletEffect(Vector3 spawnPos) { Place(bulletEffect, bulletCnt, spawnPos); }
void ParticleManager::SpawnEffect(Vector3 spawnPos) { Place(wallEff, wallCnt, spawnPos); }

}  // namespace ballgate
