#pragma once
// The cannon at the end of the track: loaded at the goal, fired by taps, normal and fast modes.
// (For now only the state other classes read and the fast-mode switch; the firing comes with the
// goal line and cannon work.)
#include "game/common.hpp"
#include "game/game_manager.hpp"

namespace ballgate {

class CannonController : public Behaviour {
 public:
  static inline Ref<CannonController> instance;

  bool isGoal = false;
  bool isTouch = false;
  bool isFast = false;
  int ballCount = 0;

  void Awake() override { TakeSlot(instance, this); }

  bool GoalCheck() const { return isGoal; }
  int GetBallCount() const { return ballCount; }
  bool IsEnemy() const { return isEnemy; }
  void SetIsEnemy(bool value) { isEnemy = value; }

  void StartFire() { isGoal = true; }
  void OnFast() {
    isFast = true;
    if (auto* gm = GameManager::instance.get()) gm->AddStageGem(ballCount + 200);
  }
  void ResetCannonController() {
    isFast = isGoal = isTouch = false;
    ballCount = 0;
  }

 private:
  bool isEnemy = false;
};

}  // namespace ballgate
