/*
 * Building a UiEngine sets the global Screen size first, then adds the input system and the UI
 * system, and keeps a pointer to the latter. Tests then use the free helpers to hang images and
 * buttons under a parent, with a layout that Centered can supply. Screen is shared static state,
 * so one UiEngine at a time should be alive.
 */
#pragma once
// A real engine with the input and UI systems, at a chosen window size, and shorthand for
// building small screens.
#include <string>

#include "engine/core/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/canvas_group.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_system.hpp"

namespace engine::uitest {

struct UiEngine {
  explicit UiEngine(int width = 540, int height = 960) {
    Screen::width = width;
    Screen::height = height;
    engine.AddSystem<InputSystem>();
    ui = &engine.AddSystem<UISystem>();
  }
  ~UiEngine() {
    // Puts back the constructor's defaults, not the size found at construction, so a size set by
    // hand beforehand is lost.
    Screen::width = 540;
    Screen::height = 960;
  }
  UiEngine(const UiEngine&) = delete;
  UiEngine& operator=(const UiEngine&) = delete;

  Engine engine;
  UISystem* ui = nullptr;
};

inline RectLayout Centered(Vector2 position, Vector2 size) { return {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size}; }

inline Image& AddImage(const std::string& name, Transform& parent, const RectLayout& layout, Color color = Color::White()) {
  Image& img = CreateRect(name, parent, layout).gameObject().AddComponent<Image>();
  img.SetColor(color);
  return img;
}

// The button joins its image on one object, so gameObject() on the result reaches both.
inline Button& AddButton(const std::string& name, Transform& parent, const RectLayout& layout, Color color = Color::White()) {
  return AddImage(name, parent, layout, color).gameObject().AddComponent<Button>();
}

}  // namespace engine::uitest
