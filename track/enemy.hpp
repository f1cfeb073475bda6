#pragma once
// One runner of the horde, and the zone in front of the cannon where runners fall.
#include "engine/physics/collider.hpp"
#include "engine/render/runner.hpp"
#include "engine/tween/tween.hpp"
#include "game/common.hpp"

namespace ballgate {

class Enemy : public Behaviour {
 public:
  Ref<BoxCollider> myBox;      // off once dead, so a dead runner is hit no more
  Ref<Animator> myAnim;        // needs the trigger "Die"
  tween::Tween runTw;          // the run, while it lasts
  Ref<RunnerRenderer> mySkin;  // gets the alive or the dead material

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnTriggerEnter(Collider& other) override;

  // Runs along local -Z, one unit per loop, until killed.
  void MoveEnemy();
  void Death();
};

// A trigger where a runner that reaches it falls (no gems).
class EnemyDie : public Behaviour {
 public:
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace ballgate
