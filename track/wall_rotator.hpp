#pragma once
// The rotating cylinder that carries the gates. Child 0 holds the cylinder pieces; the stage
// segments hang after it. A drag-to-rotate component on the same object turns it once the
// player's first touch of a stage (not on a UI element) has unlocked it; that touch also releases
// the starting balls and hides the start screen.
#include "engine/input/drag_rotate.hpp"
#include "engine/input/multi_finger_drag.hpp"
#include "game/common.hpp"

namespace ballgate {

class WallRotator : public Behaviour {
 public:
  static inline Ref<WallRotator> instance;
  static constexpr int kCylinderPieces = 30;

  Ref<DragRotate> rotateDrag;        // on this object; off until the first touch
  Ref<MultiFingerDrag> touchSet;     // on this object; its isFinger gates the first touch
  Quaternion startRot = QuaternionIdentity();
  Ref<Transform> cylinderSet;        // child 0: the cylinder pieces
  bool isFirstTouch = true;

  void Awake() override;
  void Start() override;

  // The first-touch watch, every frame for the object's lifetime.
  Routine CustomUpdate();
  void StopRotator();
  // Re-arms the first touch and turns the cylinder back; leaves rotateDrag as it is.
  void ResetRotator();
  // True when a press at `touchPos` (window pixels) would hit at least one UI element.
  bool IsPointerOverUIObject(Vector2 touchPos) const;
  // Shows the cylinder pieces a track of `_stageLength` segments needs (pieces 0..14 always stay).
  void CylinderOnOff(int _stageLength);
};

}  // namespace ballgate
