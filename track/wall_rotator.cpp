/*
 * Holds the cylinder still until the first touch of a stage, then lets the drag component turn it.
 * A routine started in Awake keeps polling the input; isFirstTouch decides whether a press counts,
 * so ResetRotator only has to set it again. The drag component is switched off by StopRotator, not
 * by the reset, so a new stage that is to start locked needs both calls.
 */
#include "track/wall_rotator.hpp"

#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"
#include "game/custom_event_manager.hpp"
#include "game/start_ball_set.hpp"
#include "presentation/ui_manager.hpp"

namespace ballgate {

void WallRotator::Awake() {
  TakeSlot(instance, this);
  rotateDrag = GetComponent<DragRotate>();
  touchSet = GetComponent<MultiFingerDrag>();
  if (!rotateDrag || !touchSet) {
    Log::Warning("WallRotator: " + gameObject().name() + " lacks its drag-to-rotate or multi-finger component");
  }
  if (DragRotate* drag = rotateDrag.get()) drag->SetEnabled(false);
  startRot = transform().rotation();
  cylinderSet = transform().GetChild(0);
  StartRoutine(CustomUpdate());
}

void WallRotator::Start() {
  if (auto* events = CustomEventManager::instance.get()) {
    events->ResetStageEvent.AddListener(this, &WallRotator::ResetRotator);
  }
}

Routine WallRotator::CustomUpdate() {
  while (true) {
    if (Input::GetMouseButton(0) && isFirstTouch && touchSet && touchSet->isFinger &&
        !IsPointerOverUIObject(Input::mousePosition())) {
      if (DragRotate* drag = rotateDrag.get()) drag->SetEnabled(true);
      // Cleared at once, so holding the button does not release the balls again on the next frame.
      isFirstTouch = false;
      if (auto* starts = StartBallSet::instance.get()) starts->StartBall();
      if (auto* ui = UIManager::instance.get()) ui->OffStartUI();
    }
    co_await NextFrame{};
  }
}

void WallRotator::StopRotator() {
  if (DragRotate* drag = rotateDrag.get()) drag->SetEnabled(false);
}

void WallRotator::ResetRotator() {
  isFirstTouch = true;
  transform().SetRotation(startRot);
}

bool WallRotator::IsPointerOverUIObject(Vector2 touchPos) const { return EventSystem::IsPointerOverUI(touchPos); }

void WallRotator::CylinderOnOff(int _stageLength) {
  if (!cylinderSet) return;
  Transform& pieces = *cylinderSet;
  // Three pieces per segment: 6 segments make n = 18, so pieces 15 to 17 are shown and 18 to 29
  // hidden; 10 segments show 15 to 29 and hide none.
  const int n = 3 * _stageLength;
  auto piece = [&](int i) -> GameObject* {
    Transform* t = pieces.GetChild(i);
    return t ? &t->gameObject() : nullptr;
  };
  if (n >= 16) {
    for (int i = 15; i < n && i < kCylinderPieces; ++i) {
      if (GameObject* p = piece(i)) p->SetActive(true);
    }
    if (n >= kCylinderPieces) return;
  }
  for (int i = n; i < kCylinderPieces; ++i) {
    if (GameObject* p = piece(i)) p->SetActive(false);
  }
}

}  // namespace ballgate
