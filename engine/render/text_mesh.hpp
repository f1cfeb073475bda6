#pragma once
// Text in the world: UTF-8, drawn with the signed-distance font so it stays sharp at any distance.
// The text lies in the object's XY plane and reads correctly from a camera behind it (looking
// along +Z), like a sign facing -Z.
#include <string>
#include <string_view>

#include "engine/core/gameobject.hpp"
#include "engine/render/detail/active_list.hpp"
#include "engine/render/draw2d.hpp"
#include "engine/render/font.hpp"

namespace engine {

class TextMesh : public Behaviour {
 public:
  TextMesh() = default;
  explicit TextMesh(std::string_view text) : text_(text) {}

  const std::string& text() const { return text_; }
  void SetText(std::string_view text);

  Color color = Color::White();
  float size = 1.f;  // world units per em; a capital letter is about 0.73 of it high
  TextAnchor anchor = TextAnchor::MiddleCenter;  // where the object's origin sits on the text
  float outlineWidth = 0.f;  // fraction of the em, up to about 0.1
  Color outlineColor = Color::Black();
  FontPtr font;              // none: the bold default font

  // Width and height of the text in world units (before the transform's scale).
  Vector2 bounds();
  // Glyph quads for a size of 1, relative to the anchor; rebuilt when the text or anchor change.
  const DrawList2D& Layout();
  Font* resolvedFont();

  void OnEnable() override { ActiveList<TextMesh>::Add(this, listSlot_); }
  void OnDisable() override { ActiveList<TextMesh>::Remove(this, listSlot_); }

 private:
  friend class ActiveList<TextMesh>;
  ListSlot listSlot_;
  std::string text_;
  DrawList2D layout_;
  Vector2 bounds_{0.f};
  TextAnchor builtAnchor_ = TextAnchor::MiddleCenter;
  const Font* builtFont_ = nullptr;
  bool dirty_ = true;
};

}  // namespace engine
