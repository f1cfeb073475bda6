#pragma once
// The two track hazards: triggers placed in the segments that act on the rolling balls.
#include "game/common.hpp"

namespace ballgate {

// A gap in the floor: a ball that enters stops colliding at once and is back in the pool 1.5 s
// later. When the camera followed it, the camera picks another ball.
class Hole : public Behaviour {
 public:
  void OnTriggerEnter(Collider& other) override;
};

// A ramp: throws a ball up, slows it a little along the track and pulls it towards the centre
// line in proportion to its distance from it.
class JumpArea : public Behaviour {
 public:
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace ballgate
