#include "engine/ui/ui_factory.hpp"

#include "engine/core/engine.hpp"
#include "engine/ui/canvas.hpp"

namespace engine {

Canvas& CreateCanvas(std::string name, int sortOrder) {
  Canvas& c = CreateGameObject(std::move(name)).AddComponent<Canvas>();
  c.sortOrder = sortOrder;
  return c;
}

RectTransform& CreateRect(std::string name, Transform& parent, const RectSpec& spec) {
  RectTransform& rt = CreateGameObject(std::move(name), &parent).AddComponent<RectTransform>();
  rt.SetAnchors(spec.anchorMin, spec.anchorMax);
  rt.SetPivot(spec.pivot);
  rt.SetSizeDelta(spec.size);
  rt.SetAnchoredPosition(spec.position);
  return rt;
}

}  // namespace engine
