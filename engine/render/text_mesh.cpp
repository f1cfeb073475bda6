/*
 * Caches a text's glyph quads and measured bounds at size 1, rebuilding both on request once the
 * text, anchor or font differs from the last build.
 */
#include "engine/render/text_mesh.hpp"

namespace engine {

void TextMesh::SetText(std::string_view text) {
  if (text == text_) return;
  text_.assign(text.data(), text.size());
  dirty_ = true;
}

Font* TextMesh::resolvedFont() {
  if (font) return font.get();
  static FontPtr bold = Font::DefaultBold();
  return bold.get();
}

const DrawList2D& TextMesh::Layout() {
  Font* f = resolvedFont();
  if (!dirty_ && builtAnchor_ == anchor && builtFont_ == f) return layout_;
  layout_.Clear();
  bounds_ = Vector2(0.f);
  if (f) {
    f->AppendQuads(text_, 1.f, Color::White(), Rect{0, 0, 0, 0}, anchor, layout_);
    bounds_ = f->Measure(text_, 1.f);
  }
  builtAnchor_ = anchor;
  builtFont_ = f;
  dirty_ = false;
  return layout_;
}

Vector2 TextMesh::bounds() {
  // Refreshes bounds_ first, as a text change only marks it stale.
  Layout();
  return bounds_ * size;
}

}  // namespace engine
