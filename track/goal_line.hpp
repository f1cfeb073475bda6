#pragma once
// The trigger across the end of the track. The first ball of a stage to cross it turns the camera
// to the cannon and loads the cannon with every ball then in play; every ball that crosses goes
// back to the pool.
#include "engine/physics/collider.hpp"
#include "game/common.hpp"

namespace ballgate {

class GoalLine : public Behaviour {
 public:
  bool isFirst = true;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  void ResetGoalLine() { isFirst = true; }
};

}  // namespace ballgate
