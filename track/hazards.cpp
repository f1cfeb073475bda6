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
  // Off the ball layer now, so the camera's search passes it by.
  if (FollowCam* cam = FollowCam::instance.get()) cam->TargetLost(ball->transform());
}

void JumpArea::OnTriggerEnter(Collider& other) {
  if (!other.GetComponent<BallState>()) return;
  Rigidbody* rb = other.attachedRigidbody();
  if (!rb) return;
  const float x = rb->position().x;
  rb->AddForce({x * -100.f, 180.f, -20.f}, ForceMode::Force);
}

}  // namespace ballgate
