/*
 * Remembers the bodies and start positions of a stage's starting balls at Awake, hands them to
 * physics in StartBall, and puts them back when the stage reset event fires or the count goes up.
 * One index k addresses the child transform, startBalls and startBallPos alike, so the children
 * must keep their number and order after Awake. The two zones below poll a box while enabled and
 * scale the velocity of the balls found in it.
 */
#include "game/start_ball_set.hpp"

#include <algorithm>

#include "game/ball_pooling_manager.hpp"
#include "game/custom_event_manager.hpp"

namespace ballgate {

void StartBallSet::Awake() {
  TakeSlot(instance, this);
  const int n = transform().childCount();
  startBalls.assign(static_cast<std::size_t>(n), nullptr);
  startBallPos.assign(static_cast<std::size_t>(n), Vector3(0.f));
  // More than the scene's balls would show fewer than counted and never reach the goal count.
  startBallCount = ReadStoredInt("StartBallCount", kMinCount, kMinCount, std::min(kMaxCount, std::max(n, kMinCount)));
  // Both limits are needed: with 3 children the count is still at least 5, so startBallCount alone
  // would run past the last child.
  for (int k = 0; k < startBallCount && k < n; ++k) transform().GetChild(k)->gameObject().SetActive(true);
  for (int k = 0; k < n; ++k) {
    Transform* child = transform().GetChild(k);
    startBalls[static_cast<std::size_t>(k)] = child->gameObject().GetComponent<Rigidbody>();
    startBallPos[static_cast<std::size_t>(k)] = child->position();
  }
}

void StartBallSet::Start() {
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &StartBallSet::ResetStartBall);
  }
}

void StartBallSet::StartBall() {
  for (auto& rb : startBalls) {
    if (rb) rb->SetKinematic(false);
  }
}

bool StartBallSet::StartBallCountUP() {
  if (startBallCount >= kMaxCount) return false;
  startBallCount += 1;
  Prefs::SetInt("StartBallCount", startBallCount);
  Prefs::Save();
  if (auto* pool = BallPoolingManager::instance.get()) pool->BallCountUp();
  // Comes after the count is raised, so the new ball is placed and shown with the rest.
  ResetStartBall();
  return true;
}

void StartBallSet::ResetStartBall() {
  const int n = transform().childCount();
  for (int k = 0; k < n; ++k) {
    GameObject& ball = transform().GetChild(k)->gameObject();
    ball.SetActive(false);
    if (Rigidbody* rb = startBalls[static_cast<std::size_t>(k)].get()) rb->SetKinematic(true);
    if (auto* state = ball.GetComponent<BallState>()) state->ResetBall();
    ball.transform().SetPosition(startBallPos[static_cast<std::size_t>(k)]);
    ball.SetLayer(BallState::kBallLayer);
    // Hides and resets the first ball past the count, then stops: at a count of 5, child 5 is
    // handled and later ones are left as they are until the count reaches them.
    if (k >= startBallCount) break;
    ball.SetActive(true);
  }
}

// --- speed zones -----------------------------------------------------------------------------

void BallPusher::OnEnable() { StartRoutine(BallPush()); }
// The loop never ends by itself; one left running would push twice per interval after the next
// OnEnable.
void BallPusher::OnDisable() { StopAllRoutines(); }

Routine BallPusher::BallPush() {
  while (true) {
    const Vector3 centre = transform().position() + offSet;
    for (Collider* c : Physics::OverlapBox(centre, size, QuaternionIdentity(), kBallMask)) {
      Rigidbody* rb = c->attachedRigidbody();
      if (!rb) continue;
      const Vector3 v = rb->velocity();
      // The sideways component decides; the stopper reads the forward one.
      if (v.x <= 4.5f) rb->SetVelocity(v * 1.1f);
    }
    co_await wait;
  }
}

void BallStoper::OnEnable() { StartRoutine(BallStop()); }
void BallStoper::OnDisable() { StopAllRoutines(); }

Routine BallStoper::BallStop() {
  while (true) {
    for (Collider* c : Physics::OverlapBox(transform().position(), size, QuaternionIdentity(), kBallMask)) {
      Rigidbody* rb = c->attachedRigidbody();
      if (!rb) continue;
      const Vector3 v = rb->velocity();
      // The whole vector shrinks, so the direction stays: 6 forward becomes 5.4, under the limit,
      // and the next poll leaves it alone.
      if (v.z >= 5.5f) rb->SetVelocity(v * 0.9f);
    }
    co_await wait;
  }
}

}  // namespace ballgate
