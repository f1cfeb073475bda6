#pragma once
// Raycasts of screen points against the UI, and the layout and drawing walks behind them.
//
// Order: canvases by sortOrder (then creation), each canvas depth first with a parent before its
// children and earlier siblings before later ones. That is the drawing order, bottom to top;
// RaycastAll reports hits top first, the reverse.
#include <vector>

#include "engine/core/math.hpp"
#include "engine/render/draw2d.hpp"

namespace engine {

class Button;
class Canvas;
class GameObject;
class Graphic;

struct RaycastResult {
  GameObject* gameObject = nullptr;
  Graphic* graphic = nullptr;
  const Canvas* canvas = nullptr;
  int sortOrder = 0;
  int depth = 0;  // drawing index: higher is drawn later, on top
  Rect screenRect;
};

class EventSystem {
 public:
  // Every active, enabled graphic with raycastTarget under the point (window pixels), top first.
  // The result lives in a buffer reused by the next call; the pointers are valid until objects
  // are destroyed at the end of the frame.
  static const std::vector<RaycastResult>& RaycastAll(Vector2 screenPoint);
  static void RaycastAll(Vector2 screenPoint, std::vector<RaycastResult>& out);
  static bool IsPointerOverUI(Vector2 screenPoint);
  // The button a press at the point goes to: the nearest Button on or above the topmost hit
  // (null when that hit has none, even if a lower element has one).
  static Button* ButtonAt(Vector2 screenPoint);

  // Lays out every active canvas (the UI system does it every frame; reads lay out on demand).
  static void LayoutAll();
  // Clears `out` and fills it with the quads of every active canvas, bottom to top.
  static void FillOverlay(DrawList2D& out);
};

}  // namespace engine
