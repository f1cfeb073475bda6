#pragma once
// The UI system: lays out every active canvas and turns this frame's pointer events into button
// presses and clicks (OnPlatformEvents, after the input system), then fills the 2D overlay that
// the renderer draws (OnLateUpdate). Headless runs do exactly the same, without a renderer.
#include <array>

#include "engine/core/object.hpp"
#include "engine/core/system.hpp"
#include "engine/input/input.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/ui/button.hpp"

namespace engine {

class UISystem : public PointerHitTest, public OverlaySource {
 public:
  UISystem();
  void OnPlatformEvents() override;
  void OnLateUpdate() override;
  const DrawList2D& overlay() const override { return overlay_; }
  bool IsPointerOverUI(Vector2 screenPoint) override;
  bool IsPointerCaptured(Vector2 screenPoint) override;

 private:
  struct Press {
    bool used = false;
    int finger = 0;
    Ref<Button> button;
  };
  Press* FindPress(int finger);
  Press* FreePress();
  void Release(Press& p, bool click, Vector2 at);

  std::array<Press, InputSystem::kMaxFingers> presses_{};
  DrawList2D overlay_;
};

}  // namespace engine
