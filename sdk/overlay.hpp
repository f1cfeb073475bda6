#pragma once
// The canvas the SDK stand-ins draw on, above every canvas of the game. It has two layers:
//   - widgets: small SDK UI that lives beside the game (an audio ad's button); each takes the
//     touches on its own area, which the game's pointer state then never sees (a tap on the
//     audio ad's button does not also fire the cannon);
//   - modals: full-screen panels (a review card, a full-screen ad). While one is shown its
//     backdrop takes every touch, so neither the game's UI nor the world below sees them (the
//     game's first-touch and drag checks ask the UI raycast, which the backdrop answers).
// One overlay exists per engine; it is made on first use and kept across scene loads.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/math.hpp"
#include "engine/render/font.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_factory.hpp"

namespace sdk {

class Overlay : public engine::Behaviour {
 public:
  // Above any canvas the game makes.
  static constexpr int kSortOrder = 30000;

  // The running engine's overlay, made on first use.
  static Overlay& Get();
  // True while a modal of the running engine's overlay is shown (false when there is none).
  static bool ModalShown();

  // The layer for widgets: stretched over the screen, takes no touches itself.
  engine::Transform& widgets() const;
  // A new modal, stored hidden: a full-screen backdrop of colour `dim` that takes every touch.
  // Show and hide it with SetActive; build its content below it. Modals made later draw on top.
  engine::RectTransform& CreateModal(std::string name, engine::Color dim);
  // Any modal shown now.
  bool modalShown() const;

 private:
  engine::Ref<engine::Transform> widgets_, modals_;
};

// Small builders for SDK UI, in canvas units.
namespace overlay_ui {
engine::RectLayout At(engine::Vector2 anchor, engine::Vector2 pivot, engine::Vector2 position, engine::Vector2 size);
engine::RectLayout Centre(engine::Vector2 position, engine::Vector2 size);
// Stretched over the parent.
engine::RectLayout Fill();
// A plain or rounded rectangle; `raycast` makes it take touches.
engine::Image& Box(std::string name, engine::Transform& parent, const engine::RectLayout& layout, engine::Color color,
                   float cornerRadius = 0.f, bool raycast = false);
engine::Text& Label(std::string name, engine::Transform& parent, const engine::RectLayout& layout, std::string_view text,
                    float size, engine::Color color, bool bold = true);
// A rounded button with a centred label; the caller adds its click listeners.
engine::Button& PushButton(std::string name, engine::Transform& parent, const engine::RectLayout& layout,
                           std::string_view label, engine::Color face, engine::Color ink, float textSize = 44.f);
}  // namespace overlay_ui

}  // namespace sdk
