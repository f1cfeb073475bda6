#pragma once
// The two track hazards, triggers placed in the segments that act on the rolling balls; and the
// watch on the tube's outside.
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

// The outside of the tube. A hard knock (balls spawned into one another fly apart) can push a ball
// through the tube's wall or past the back stop; it would then fall for ever and stay counted, so
// a stage whose other balls are all lost would never fail. Five times a second this takes every
// live ball farther than `radius` from the tube's axis back to the pool.
class TubeBounds : public Behaviour {
 public:
  float radius = 3.3f;  // scene value: the road's outer face and a ball's radius, with room to spare

  void OnEnable() override;
  void OnDisable() override;

 private:
  Routine Watch();
  void Sweep(Transform& balls, int count);
  Wait wait{0.2f};
};

}  // namespace ballgate
