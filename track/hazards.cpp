/*
 * Acts on balls that enter a hole or a ramp, and sweeps up those that leave the tube. The two
 * triggers work on entry, while the watch polls both the pool's children and the starting balls,
 * since either can hold live ones.
 */
#include "track/hazards.hpp"

#include <algorithm>

#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/start_ball_set.hpp"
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
  // The sideways part grows with the offset from x = 0 and points back to it: x = 0.5 gives -50, x
  // = -0.5 gives +50.
  rb->AddForce({x * -100.f, 180.f, -20.f}, ForceMode::Force);
}

// Paired with the stop in OnDisable, so switching off and on does not leave two watches running.
void TubeBounds::OnEnable() { StartRoutine(Watch()); }
void TubeBounds::OnDisable() { StopAllRoutines(); }

Routine TubeBounds::Watch() {
  while (true) {
    if (auto* pool = BallPoolingManager::instance.get()) Sweep(pool->transform(), BallPoolingManager::kBallPoolSize);
    if (auto* starts = StartBallSet::instance.get()) Sweep(starts->transform(), starts->transform().childCount());
    co_await wait;
  }
}

void TubeBounds::Sweep(Transform& balls, int count) {
  BallPoolingManager* pool = BallPoolingManager::instance.get();
  const Vector3 axis = transform().position();
  const int n = std::min(count, balls.childCount());
  for (int i = 0; i < n; ++i) {
    GameObject& g = balls.GetChild(i)->gameObject();
    // A ball dropping through a hole (off the ball layer) goes back by itself.
    if (!g.activeSelf() || g.layer() != kBallLayer) continue;
    const Vector3 p = g.transform().position();
    const float dx = p.x - axis.x, dy = p.y - axis.y;
    // Squares spare the root, and z plays no part: with radius 3.3 the limit is 10.89, so offsets
    // of 3 and 1.5 (11.25) send the ball back.
    if (dx * dx + dy * dy <= radius * radius) continue;
    if (auto* ball = g.GetComponent<BallState>(); ball && pool) pool->ReturnBall(*ball);
  }
}

}  // namespace ballgate
