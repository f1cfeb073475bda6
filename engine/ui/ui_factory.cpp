/*
 * Builds UI objects from code: each helper creates a game object, adds the component that defines
 * it, applies the given settings and returns a reference to that component for further set-up.
 */
#include "engine/ui/ui_factory.hpp"

#include "engine/core/engine.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

Canvas& CreateCanvas(std::string name, int sortOrder) {
  Canvas& c = CreateGameObject(std::move(name)).AddComponent<Canvas>();
  c.sortOrder = sortOrder;
  return c;
}

RectTransform& CreateRect(std::string name, Transform& parent, const RectLayout& layout) {
  RectTransform& rt = CreateGameObject(std::move(name), &parent).AddComponent<RectTransform>();
  rt.SetAnchors(layout.anchorMin, layout.anchorMax);
  rt.SetPivot(layout.pivot);
  rt.SetSizeDelta(layout.size);
  rt.SetAnchoredPosition(layout.position);
  return rt;
}

}  // namespace engine
