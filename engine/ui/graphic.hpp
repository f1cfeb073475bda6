#pragma once
// Drawn UI elements. Colours are multiplied by every CanvasGroup alpha above them and by the
// pressed or disabled tint of a Button that targets them; an element whose final alpha is 0 is
// not drawn, but still takes touches when it is a raycast target (an invisible hit area).
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/render/font.hpp"
#include "engine/render/texture.hpp"

namespace engine {

class Graphic : public Behaviour {
 public:
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  // Takes part in EventSystem raycasts (and so blocks touches to the world and to UI below).
  bool raycastTarget = true;
  // Colour as drawn, before CanvasGroup alpha: color() times the button tint.
  Color tintedColor() const;

 protected:
  explicit Graphic(bool raycastTargetByDefault) : raycastTarget(raycastTargetByDefault) {}

 private:
  friend class Button;
  Color color_ = Color::White();
  Color tint_ = Color::White();
};

// A rectangle: a sprite (an RGBA texture, for example a PNG from assets/), or plain colour with
// optional rounded corners drawn sharp at any size.
class Image : public Graphic {
 public:
  Image() : Graphic(true) {}

  const TexturePtr& sprite() const { return sprite_; }
  void SetSprite(TexturePtr sprite) { sprite_ = std::move(sprite); }
  // Corner radius in canvas units, for an image without a sprite.
  float cornerRadius() const { return cornerRadius_; }
  void SetCornerRadius(float radius) { cornerRadius_ = radius > 0.f ? radius : 0.f; }

 private:
  TexturePtr sprite_;
  float cornerRadius_ = 0.f;
};

// A texture shown as it is, stretched over the rectangle (a video frame, a picture made in code);
// `uvRect` (u0, v0, u1, v1) picks the part shown. Nothing is drawn without a texture, and a
// transparent texture shows what lies below, but the element still takes touches.
class RawImage : public Graphic {
 public:
  RawImage() : Graphic(true) {}
  TexturePtr texture;
  Vector4 uvRect{0.f, 0.f, 1.f, 1.f};
};

// A UTF-8 label laid out inside the element's rectangle. Labels do not take touches unless
// `raycastTarget` is set, so a score over the track never blocks a drag.
class Text : public Graphic {
 public:
  Text() : Graphic(false) {}

  const std::string& text() const { return text_; }
  void SetText(std::string_view text);
  // Room for texts up to `bytes` long, so a label written during play allocates nothing.
  void ReserveText(std::size_t bytes) { text_.reserve(bytes); }
  // Size in canvas units (one em).
  float fontSize() const { return fontSize_; }
  void SetFontSize(float size) { fontSize_ = size > 0.f ? size : 0.f; }
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor a) { alignment_ = a; }
  // Outline width in canvas units; 0 draws none.
  void SetOutline(float width, Color color) {
    outlineWidth_ = width > 0.f ? width : 0.f;
    outlineColor_ = color;
  }
  float outlineWidth() const { return outlineWidth_; }
  Color outlineColor() const { return outlineColor_; }
  // The default font unless set.
  const FontPtr& font() const;
  void SetFont(FontPtr font) { font_ = std::move(font); }

 private:
  std::string text_;
  float fontSize_ = 48.f;
  TextAnchor alignment_ = TextAnchor::MiddleCenter;
  float outlineWidth_ = 0.f;
  Color outlineColor_ = Color::Black();
  mutable FontPtr font_;
};

}  // namespace engine
