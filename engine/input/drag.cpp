/*
 * Turns finger movement into damped rotation or translation. GatherFingers averages the fingers
 * that pass a filter; MultiFingerDrag publishes that average from Update, and a DragBehaviour
 * takes it through OnDrag or reads the fingers itself in LateUpdate. Either way the delta joins a
 * pending amount, of which StepMovement applies a share each frame.
 */
#include <cmath>

#include "engine/core/gameobject.hpp"
#include "engine/core/time.hpp"
#include "engine/input/drag_behaviour.hpp"
#include "engine/input/drag_rotate.hpp"
#include "engine/input/drag_translate.hpp"
#include "engine/input/fingers.hpp"
#include "engine/input/input.hpp"
#include "engine/input/multi_finger_drag.hpp"

namespace engine {

namespace {
// Below these a pending drag is finished at once.
constexpr float kRestDegrees = 1e-3f;
constexpr float kRestDistance = 1e-5f;
}  // namespace

FingerFrame GatherFingers(const FingerFilter& filter) {
  FingerFrame f;
  const InputSystem* input = Input::system();
  if (!input) return f;
  for (int i = 0; i < input->touchCount(); ++i) {
    const Touch& t = input->touch(i);
    if (t.phase == TouchPhase::Canceled) continue;
    if (filter.ignoreStartedOverUI && t.startedOverUI) continue;
    ++f.count;
    f.delta += t.deltaPosition;
    f.screenTo += t.position;
  }
  // An empty frame also stands for the wrong number of fingers; returning here keeps the division
  // below from meeting zero.
  if (f.count == 0 || (filter.requiredFingerCount > 0 && f.count != filter.requiredFingerCount)) return {};
  const float inv = 1.f / static_cast<float>(f.count);
  f.delta *= inv;
  f.screenTo *= inv;
  f.screenFrom = f.screenTo - f.delta;
  return f;
}

float DampFactor(float dampening, float dt) {
  if (dampening < 0.f) return 1.f;
  // At dampening 10 and a frame of 0.02 s this is 1 - e^-0.2, about 0.18 of what is pending.
  return 1.f - std::exp(-dampening * dt);
}

// --- DragBehaviour ---------------------------------------------------------------------------

void DragBehaviour::OnEnable() { ResetDrag(); }

void DragBehaviour::OnDrag(Vector2 screenDelta) {
  // A single NaN or infinity added to the pending amount would spoil every later step.
  if (!isActiveAndEnabled() || !std::isfinite(screenDelta.x) || !std::isfinite(screenDelta.y)) return;
  ApplyDelta(screenDelta);
}

void DragBehaviour::FeedFrom(MultiFingerDrag& source) {
  // Stops LateUpdate from adding the same fingers a second time.
  readsInput = false;
  source.onDrag.AddListener<DragBehaviour>(this, &DragBehaviour::OnDrag);
}

void DragBehaviour::LateUpdate() {
  if (readsInput) {
    FingerFrame f = GatherFingers(filter);
    if (f.count > 0) OnDrag(f.delta);
  }
  // Runs without fingers too, so a pending drag plays out after release.
  StepMovement(Time::deltaTime);
}

void DragRotate::StepMovement(float dt) {
  // With a zero axis the pending angle is kept, not dropped.
  if (pending_ == 0.f || glm::length(axis) < 1e-6f) return;
  float step = pending_ * DampFactor(dampening, dt);
  if (std::fabs(pending_ - step) < kRestDegrees) step = pending_;  // settle instead of creeping forever
  pending_ -= step;
  Transform& t = transform();
  if (worldAxis) t.SetRotation(AngleAxis(step, axis) * t.rotation());
  else t.SetLocalRotation(t.localRotation() * AngleAxis(step, axis));
}

void DragTranslate::StepMovement(float dt) {
  if (pending_ == Vector3(0.f)) return;
  Vector3 step = pending_ * DampFactor(dampening, dt);
  if (glm::length(pending_ - step) < kRestDistance) step = pending_;  // settle instead of creeping forever
  pending_ -= step;
  transform().SetPosition(transform().position() + step);
}

// --- MultiFingerDrag -------------------------------------------------------------------------

void MultiFingerDrag::OnEnable() {
  clearPending_ = false;
  StartRoutine(ClearAtEndOfFrame());
}

Routine MultiFingerDrag::ClearAtEndOfFrame() {
  while (true) {
    co_await EndOfFrame{};
    // Clearing here, not in Update, leaves isFinger readable for the rest of the frame.
    if (clearPending_) {
      clearPending_ = false;
      isFinger = false;
    }
  }
}

void MultiFingerDrag::Update() {
  FingerFrame f = GatherFingers(filter);
  if (f.count == 0) return;
  isFinger = true;
  onDrag.Invoke(f.delta * deltaScale);
  if (onWorldFromTo) onWorldFromTo(f.screenFrom, f.screenTo);
  else clearPending_ = true;
}

}  // namespace engine
