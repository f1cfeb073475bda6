#pragma once
// A pressable element. A press on the button (its topmost raycast hit is the button's object or a
// child of it) clicks it when the same finger is released over it again; a release elsewhere, a
// cancelled touch or a button that stops being interactable in between does not click. While the
// pressing finger is over it the button shows its pressed look: a tint of its target graphic, or
// a scale of its whole subtree about its pivot (drawing only: the hit area stays put, and the
// Transform's scale stays free for tweens). One finger presses a button at a time.
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/graphic.hpp"

namespace engine {

enum class ButtonTransition : std::uint8_t { None, Tint, Scale };

class Button : public Behaviour {
 public:
  Event<> onClick;
  ButtonTransition transition = ButtonTransition::Tint;
  Color pressedTint{0.78f, 0.78f, 0.78f, 1.f};
  Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};  // Tint transition, while not interactable
  float pressedScale = 0.92f;                      // Scale transition
  // The graphic the tint applies to; the Image (or Text) of the same object when not set.
  Ref<Graphic> targetGraphic;

  bool interactable() const { return interactable_; }
  void SetInteractable(bool value);
  // Interactable, active and enabled, and no CanvasGroup above says otherwise.
  bool IsInteractableInHierarchy() const;
  // Held by a finger that is over it now.
  bool isPressed() const { return press_.held && press_.inside; }
  // Raises onClick as a tap would (scripts and the autoplay bot); nothing when not interactable.
  void Click();

  void Awake() override;
  void OnDisable() override;

 private:
  friend class UISystem;
  // Press state belongs to the live object: a copy starts released.
  struct PressState {
    bool held = false;
    bool inside = false;
    PressState() = default;
    PressState(const PressState&) {}
    PressState& operator=(const PressState&) { return *this; }
  };
  void SetPressState(bool held, bool inside);
  void UpdateLook();
  Graphic* target() const;

  bool interactable_ = true;
  PressState press_;
};

}  // namespace engine
