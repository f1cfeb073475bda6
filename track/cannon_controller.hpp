#pragma once
// The cannon at the end of the track. The goal line loads it with every ball in play; it turns
// towards the dragged aim point and, from the player's first tap, fires one shot per loaded ball:
// every 0.1 s in the normal mode, or, once the castle breaks or the last enemy falls, at most 50
// shots 0.04 s apart into the gold box (the fast mode), after which the box opens.
#include "engine/render/particles.hpp"
#include "engine/tween/tween.hpp"
#include "game/common.hpp"
#include "track/aim_point_drag.hpp"

namespace ballgate {

class EnemyManager;

// The enemy manager when its object is active (an enemy stage), else null.
EnemyManager* ActiveEnemyManager();

class CannonController : public Behaviour {
 public:
  static inline Ref<CannonController> instance;
  static constexpr int kMaxFastShots = 50;
  static constexpr int kFastBonusGems = 200;
  static constexpr float kShotForce = 1500.f;
  static constexpr float kNormalInterval = 0.1f;
  static constexpr float kFastInterval = 0.04f;

  Ref<Transform> targetPoint;           // the aim point
  Ref<Transform> cannonBody;            // the barrel, for the recoil pulse
  Ref<ParticleSystem> cannonEffect;     // on while firing
  Ref<AimPointDrag> targetDrag;         // found on targetPoint at start
  bool isGoal = false;
  bool isTouch = false;
  bool isFast = false;
  int ballCount = 0;                    // shots left
  Vector3 targetPointStartPos{0.f};
  // Fast firing: what each fast shot takes off the counter, and how many fast shots were fired
  // (handed to the gem burst).
  float textValue = 1.f;
  int ballCntTemp = 0;

  void Awake() override;
  void Start() override;

  bool GoalCheck() const { return isGoal; }
  int GetBallCount() const { return ballCount; }
  bool IsEnemy() const { return isEnemy; }
  void SetIsEnemy(bool value) { isEnemy = value; }

  // Loads every ball in play and starts aiming. The goal line calls it for the first ball.
  void StartFire();
  Routine CustomUpdate();
  Routine FireDelay();
  // The castle broke or the last enemy fell: the rest of the shots go into the gold box.
  void OnFast();
  void ResetCannonController();

 private:
  void Shoot(float recoilSeconds, bool flatten);
  void SetWaitingMarkerShown(bool shown);
  bool isEnemy = false;
  tween::Tween recoilTw;
};

}  // namespace ballgate
