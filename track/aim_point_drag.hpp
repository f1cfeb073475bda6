#pragma once
// The cannon's aim point, dragged in world space. The engine's translate component with this
// game's rules: the drag axes and gain are set each time it is enabled, a frame moves it at most
// one unit, it stays inside a window around the track centre, and after GoldBoxDir it locks onto
// the gold box at (0, 2) and ignores further drags.
#include "engine/input/drag_translate.hpp"
#include "game/common.hpp"

namespace ballgate {

class AimPointDrag : public DragTranslate {
 public:
  static constexpr float kGain = 0.02f;
  static constexpr float kMaxStep = 1.f;
  static constexpr float kMinX = -3.f, kMaxX = 3.f;
  static constexpr float kMinY = -1.2f, kMaxY = 6.f;
  static constexpr Vector2 kGoldBoxPoint{0.f, 2.f};

  bool isPass = false;  // snap onto the gold box at the next movement step

  // Drags move nothing from now on (a drag still settling is dropped too), and the next step
  // snaps onto the gold box.
  void GoldBoxDir();

 protected:
  void ResetDrag() override;
  void StepMovement(float dt) override;
};

}  // namespace ballgate
