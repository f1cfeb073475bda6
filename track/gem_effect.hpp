#pragma once
// The burst of 30 gems with trails when the gold box opens. The gems are fixed children, hidden
// at their places until the burst and gathered back on reset.
#include <array>

#include "engine/physics/rigidbody.hpp"
#include "engine/render/trail.hpp"
#include "game/common.hpp"

namespace ballgate {

class GemEffect : public Behaviour {
 public:
  static inline Ref<GemEffect> instance;
  static constexpr int kGems = 30;
  static constexpr float kResetScale = 0.5f;

  std::array<Ref<Rigidbody>, kGems> jems;        // the bodies of children 0..29
  std::array<Ref<TrailRenderer>, kGems> trails;  // the trail on each gem's child 0
  std::array<Vector3, kGems> jemsPos{};           // each gem's local position at start
  Ref<GameObject> clearParticle;                  // the celebration shown with the burst

  void Awake() override;
  void Start() override;

  // The burst; `ballCnt` fast shots were fired into the gold box (the burst grows with them).
  void OnJemEffect(int ballCnt);
  void ResetJems();
};

}  // namespace ballgate
