/*
 * Drives the camera in two modes that must not overlap. While isFollow is set, FixedUpdate moves
 * it a fraction lerpTime of the way to the target on each physics step; for the ending, EndingCam
 * clears the flag and hands the transform to tweens, which GoldBoxCam may redirect. ResetCam stops
 * those tweens before following resumes. SetTarget, NewTarget and TargetLost only choose whom to
 * follow.
 */
#include "presentation/follow_cam.hpp"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics.hpp"
#include "engine/tween/shortcuts.hpp"
#include "game/custom_event_manager.hpp"
#include "track/wall_rotator.hpp"

namespace ballgate {

void FollowCam::Awake() { TakeSlot(instance, this); }

void FollowCam::Start() {
  // The target must be set before Start, since this copy is what each reset returns to.
  firstTarget = target;
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &FollowCam::ResetCam);
  }
}

void FollowCam::FixedUpdate() {
  if (!isFollow) return;
  Transform* followed = target.get();
  if (!followed) return;
  const Vector3 p = followed->position();
  temp = {0.f, p.y, p.z};  // the target's X is ignored: the camera stays on the centre line
  // At 0.08 a gap of 1 unit shrinks to 0.92 after one step; at 1 the camera lands on the spot at
  // once.
  tempPos = Lerp(transform().position(), temp + offSet, lerpTime);
  tempPos.y = std::min(tempPos.y, followCeiling);
  transform().SetPosition(tempPos);
}

void FollowCam::SetTarget(Transform& tr) {
  // Only a real change restarts the ramp, so naming the same ball again does not slow the camera.
  if (target.get() != &tr) StartRoutine(LerpTimeDelay());
  target = &tr;
}

Routine FollowCam::LerpTimeDelay() {
  // Not cancelled by a later change: overlapping ramps both add.
  lerpTime = kRampStart;
  for (int i = 0; i < kRampFrames; ++i) {
    // Thirty steps of 0.001 lead from 0.05 to 0.08, which is kFollowLerp; the ramp constants have
    // to be changed together with it.
    lerpTime += kRampStep;
    co_await EndOfFrame{};
  }
}

void FollowCam::NewTarget() {
  Transform* best = nullptr;
  float bestZ = 10000.f;
  for (Collider* c : Physics::OverlapBox(transform().position(), {8, 8, 8}, QuaternionIdentity(), kBallMask)) {
    const float z = c->transform().position().z;
    if (z < bestZ) {  // strictly smaller: the first in query order wins ties
      bestZ = z;
      best = &c->transform();
    }
  }
  if (best) SetTarget(*best);
}

void FollowCam::TargetLost(const Transform& lost) {
  if (target.get() != &lost) return;
  NewTarget();
  // NewTarget leaves the target as it was when no ball is near, so an unchanged target calls for
  // the wide search.
  if (target.get() != &lost) return;
  const Vector3 from = lost.position();
  Transform* nearest = nullptr;
  float bestDistance = 1e30f;
  const Vector3 centre{0.f, from.y, from.z};
  // The half depth of 250 reaches both ways: a ball lost at z = 100 is replaced from between -150
  // and 350. Distance is then compared along Z alone.
  for (Collider* c : Physics::OverlapBox(centre, {8, 8, kTrackReach}, QuaternionIdentity(), kBallMask)) {
    const float d = std::fabs(c->transform().position().z - from.z);
    if (d < bestDistance) {
      bestDistance = d;
      nearest = &c->transform();
    }
  }
  if (nearest) {
    SetTarget(*nearest);
  } else {
    target = nullptr;  // nothing left to follow: following holds the camera still
  }
}

void FollowCam::EndingCam() {
  isFollow = false;
  target = endingTarget;
  KillFramings();
  turnTw = tween::Rotation(transform(), {10, 0, 0}, 0.95f);
  if (Transform* end = endingTarget.get()) {
    moveTw = tween::Position(transform(), {0.f, 2.5f, end->position().z - 2.5f}, 0.95f);
  }
  ShowChildren(false);
  if (auto* rotator = WallRotator::instance.get()) rotator->StopRotator();
}

void FollowCam::GoldBoxCam() {
  Transform* end = endingTarget.get();
  if (!end) return;
  // Only the glide is replaced; the turn begun by EndingCam runs on to its 10 degree pitch.
  moveTw.Kill();
  moveTw = tween::Position(transform(), {0.f, 6.5f, end->position().z - 7.5f}, 0.8f).SetEase(tween::Ease::OutSine);
}

void FollowCam::ResetCam() {
  // A framing still gliding would fight the follow.
  KillFramings();
  turnTw = tween::Rotation(transform(), {22, 0, 0}, 0.1f);
  // With a factor of 1 the next physics step jumps straight behind the target; ResetDelay brings
  // the smoothing back after 0.1 s.
  lerpTime = 1.f;
  isFollow = true;
  target = firstTarget;
  ShowChildren(true);
  StartRoutine(ResetDelay());
}

Routine FollowCam::ResetDelay() {
  co_await Wait{0.1f};
  lerpTime = kFollowLerp;
}

void FollowCam::SetFollow(bool follow) {
  // Even with following switched on, the camera stays put until a new target is set.
  isFollow = follow;
  target = nullptr;
}

void FollowCam::ShowChildren(bool shown) {
  // Only the first two children are switched; further ones would keep their state.
  for (int i = 0; i < 2; ++i) {
    if (Transform* child = transform().GetChild(i)) child->gameObject().SetActive(shown);
  }
}

void FollowCam::KillFramings() {
  moveTw.Kill();
  turnTw.Kill();
}

}  // namespace ballgate
