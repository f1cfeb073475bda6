/*
 * Keeps one canvas above the game for SDK views and provides the small builders that make them.
 * Overlay::Get finds or creates the canvas with its two layers; callers then parent views to
 * widgets() or fill a panel from CreateModal. Whether a modal is shown is not stored anywhere:
 * modalShown looks at which panels are active, so SetActive is all a caller needs.
 */
#include "sdk/overlay.hpp"

#include "engine/core/engine.hpp"
#include "engine/ui/canvas.hpp"

namespace sdk {

using namespace engine;

namespace {
// The slot reads null once its engine has gone, so a new engine makes a new overlay.
Ref<Overlay>& Slot() {
  static Ref<Overlay> slot;
  return slot;
}
}  // namespace

Overlay& Overlay::Get() {
  if (Overlay* o = Slot().get()) return *o;
  Canvas& canvas = CreateCanvas("SdkOverlay", kSortOrder);
  // SDK views sit above the game as native views do: a touch on them never reaches the game.
  canvas.capturesPointer = true;
  SceneManager::DontDestroyOnLoad(canvas.gameObject());
  Overlay& o = canvas.gameObject().AddComponent<Overlay>();
  o.widgets_ = &CreateRect("Widgets", canvas.transform(), overlay_ui::Fill()).transform();
  // Made after Widgets because later siblings draw on top, so a modal covers the widgets.
  o.modals_ = &CreateRect("Modals", canvas.transform(), overlay_ui::Fill()).transform();
  Slot() = &o;
  return o;
}

bool Overlay::ModalShown() {
  // Looks in the slot instead of calling Get(), so merely asking does not create an overlay.
  const Overlay* o = Slot().get();
  return o && o->modalShown();
}

Transform& Overlay::widgets() const { return *widgets_; }

RectTransform& Overlay::CreateModal(std::string name, Color dim) {
  Image& backdrop = overlay_ui::Box(std::move(name), *modals_, overlay_ui::Fill(), dim, 0.f, true);
  // Hidden before it is handed out, so a panel still being filled does not count as a shown modal.
  backdrop.gameObject().SetActive(false);
  return *backdrop.GetComponent<RectTransform>();
}

bool Overlay::modalShown() const {
  // A panel's own active flag says nothing about its ancestors, so an overlay that is itself
  // inactive is ruled out first.
  if (!modals_ || !gameObject().activeInHierarchy()) return false;
  for (int i = 0; i < modals_->childCount(); ++i) {
    if (modals_->GetChild(i)->gameObject().activeSelf()) return true;
  }
  return false;
}

namespace overlay_ui {

RectLayout At(Vector2 anchor, Vector2 pivot, Vector2 position, Vector2 size) { return {anchor, anchor, pivot, position, size}; }
RectLayout Centre(Vector2 position, Vector2 size) { return At({0.5f, 0.5f}, {0.5f, 0.5f}, position, size); }
// The anchors sit on opposite corners and the size is zero, so the rect follows its parent's size
// exactly.
RectLayout Fill() { return {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}; }

Image& Box(std::string name, Transform& parent, const RectLayout& layout, Color color, float cornerRadius, bool raycast) {
  Image& img = CreateRect(std::move(name), parent, layout).gameObject().AddComponent<Image>();
  img.SetColor(color);
  img.SetCornerRadius(cornerRadius);
  img.raycastTarget = raycast;
  return img;
}

Text& Label(std::string name, Transform& parent, const RectLayout& layout, std::string_view text, float size, Color color,
            bool bold) {
  Text& t = CreateRect(std::move(name), parent, layout).gameObject().AddComponent<Text>();
  t.SetText(text);
  t.SetFontSize(size);
  t.SetColor(color);
  t.SetFont(bold ? Font::DefaultBold() : Font::Default());
  return t;
}

Button& PushButton(std::string name, Transform& parent, const RectLayout& layout, std::string_view label, Color face,
                   Color ink, float textSize) {
  // Half the height as radius gives fully round ends: a button 110 high gets 55. This needs a
  // layout with a real height, as from At or Centre; Fill has size 0 and would give square
  // corners.
  Image& img = Box(std::move(name), parent, layout, face, layout.size.y * 0.5f, true);
  Button& b = img.gameObject().AddComponent<Button>();
  b.transition = ButtonTransition::Scale;
  Label("label", img.transform(), Fill(), label, textSize, ink);
  return b;
}

}  // namespace overlay_ui

}  // namespace sdk
