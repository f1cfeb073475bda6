#include "track/hazards.hpp"

#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/ball_pooling_manager.hpp"
#include "presentation/follow_cam.hpp"

namespace ballgate {

void Hole::OnTriggerEnter(Collider& other) {
  BallState* ball = other.GetComponent<BallState>();
  if (!ball) return;
  ball->OffCollider();
  FollowCam* cam = FollowCam::instance.get();
  if (cam && cam->target == &ball->transform()) cam->NewTarget();
}

void JumpArea::OnTriggerEnter(Collider& other) {
  if (!other.GetComponent<BallState>()) return;
  Rigidbody* rb = other.attachedRigidbody();
  if (!rb) return;
  const float x = rb->position().x;
  rb->AddForce({x * -100.f, 180.f, -20.f}, ForceMode::Force);
}

}  // namespace ballgate
