#pragma once
// Shorthand for building screens in code.
#include <string>

#include "engine/core/math.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

class Canvas;
class Transform;

struct RectLayout {
  Vector2 anchorMin{0.5f};
  Vector2 anchorMax{0.5f};
  Vector2 pivot{0.5f};
  Vector2 position{0.f};  // anchored position
  Vector2 size{100.f};    // sizeDelta
};

// A root object with a Canvas.
Canvas& CreateCanvas(std::string name, int sortOrder = 0);
// A child object with a RectTransform set from `layout`.
RectTransform& CreateRect(std::string name, Transform& parent, const RectLayout& layout = {});

}  // namespace engine
