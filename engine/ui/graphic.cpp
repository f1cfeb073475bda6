/*
 * Computes the drawn colour of graphics and runs the button's state and look. Changes to a
 * button's press or interactable state end in UpdateLook, which writes the tint of the target
 * graphic; tintedColor later multiplies it into the graphic's own colour. The Scale look is not
 * applied here but read from the button during the drawing walk.
 */
#include "engine/ui/graphic.hpp"

#include "engine/core/gameobject.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas_group.hpp"

namespace engine {

namespace {
Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

Color Graphic::tintedColor() const { return Multiply(color_, tint_); }

const FontPtr& Text::font() const {
  if (!font_) font_ = Font::Default();
  return font_;
}

// --- Button ----------------------------------------------------------------------------------

void Button::Awake() {
  if (!targetGraphic) {
    if (auto* img = GetComponent<Image>()) targetGraphic = img;
    else if (auto* g = GetComponent<Graphic>()) targetGraphic = g;
  }
  UpdateLook();
}

void Button::OnDisable() { SetPressState(false, false); }

void Button::SetInteractable(bool value) {
  interactable_ = value;
  // Drops a press in progress, so enabling the button again does not bring the pressed look back.
  if (!value) press_.held = press_.inside = false;
  UpdateLook();
}

bool Button::IsInteractableInHierarchy() const {
  if (!interactable_ || !isActiveAndEnabled()) return false;
  // Starts at the button's own object; a single enabled group that is not interactable is enough
  // to refuse.
  for (const Transform* t = &transform(); t; t = t->parent()) {
    const CanvasGroup* g = t->gameObject().GetComponent<CanvasGroup>();
    if (g && g->enabled() && !g->interactable) return false;
  }
  return true;
}

void Button::Click() {
  if (IsInteractableInHierarchy()) onClick.Invoke();
}

Graphic* Button::target() const { return targetGraphic.get(); }

void Button::SetPressState(bool held, bool inside) {
  press_.held = held;
  // Keeps the rule that `inside` is never true without `held`.
  press_.inside = held && inside;
  UpdateLook();
}

void Button::UpdateLook() {
  Graphic* g = target();
  if (!g) return;
  // White leaves the colour unchanged, so with None or Scale this also clears a tint set earlier.
  Color tint = Color::White();
  if (transition == ButtonTransition::Tint) {
    if (!interactable_) tint = disabledTint;
    else if (isPressed()) tint = pressedTint;
  }
  g->tint_ = tint;
}

// Out of line: inlined with a short literal, the compiler's overlap analysis of `assign` gives a
// false -Wrestrict warning in release builds.
void Text::SetText(std::string_view text) { text_.assign(text); }

}  // namespace engine
