#include "presentation/particle_manager.hpp"

namespace ballgate {
namespace {

template <std::size_t N>
void FillRing(Transform& parent, const Ref<GameObject>& original, const char* field,
              std::array<Ref<Transform>, N>& ring) {
  if (!original) {
    Log::Warning(std::string("ParticleManager: no ") + field + " template; those effects are not shown");
    return;
  }
  for (auto& slot : ring) slot = &Instantiate(*original, {0, 0, 0}, QuaternionIdentity(), &parent).transform();
}

template <std::size_t N>
void Place(std::array<Ref<Transform>, N>& ring, int& counter, Vector3 spawnPos) {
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
  FillRing(transform(), wallCrash, "wallCrash", wallEff);
  FillRing(transform(), ballCrash, "ballCrash", ballEffect);
  FillRing(transform(), bulletHit, "bulletHit", bulletEffect);
}

void ParticleManager::SpawnBallEffect(Vector3 spawnPos) { Place(ballEffect, ballCnt, spawnPos); }
void ParticleManager::SpawnBulletEffect(Vector3 spawnPos) { Place(bulletEffect, bulletCnt, spawnPos); }
void ParticleManager::SpawnEffect(Vector3 spawnPos) { Place(wallEff, wallCnt, spawnPos); }

}  // namespace ballgate
