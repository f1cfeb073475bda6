/*
 * Tracks which finger holds which button and turns the frame's pointer events into press states
 * and clicks. A Down fills a slot in presses_, a Move updates the button's look, and an Up or
 * Cancel empties the slot through Release, the single place where onClick fires.
 */
#include "engine/ui/ui_system.hpp"

#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"

namespace engine {

UISystem::UISystem() {
  overlay_.Reserve(512);
  EventSystem::IsPointerOverUI({-1.f, -1.f});  // sizes the shared raycast buffers before play
}

bool UISystem::IsPointerOverUI(Vector2 screenPoint) { return EventSystem::IsPointerOverUI(screenPoint); }

// Only the first hit decides: a capturing canvas further down the list does not count.
bool UISystem::IsPointerCaptured(Vector2 screenPoint) {
  const auto& hits = EventSystem::RaycastAll(screenPoint);
  return !hits.empty() && hits.front().canvas && hits.front().canvas->capturesPointer;
}

UISystem::Press* UISystem::FindPress(int finger) {
  for (auto& p : presses_) {
    if (p.used && p.finger == finger) return &p;
  }
  return nullptr;
}

UISystem::Press* UISystem::FreePress() {
  for (auto& p : presses_) {
    if (!p.used) return &p;
  }
  return nullptr;
}

// The slot is emptied first and the callback runs last, so a click handler finds the press already
// over and nothing here touches the button after it.
void UISystem::Release(Press& p, bool click, Vector2 at) {
  Button* b = p.button.get();
  p.used = false;
  p.button = nullptr;
  if (!b) return;
  const bool held = b->press_.held;  // false once the button was disabled or hidden meanwhile
  b->SetPressState(false, false);
  if (click && held && b->IsInteractableInHierarchy() && EventSystem::ButtonAt(at) == b) b->onClick.Invoke();
}

void UISystem::OnPlatformEvents() {
  // Hit tests below need this frame's rectangles.
  EventSystem::LayoutAll();

  // A button that went away or stopped being interactable while held is let go without a click.
  for (auto& p : presses_) {
    if (!p.used) continue;
    Button* b = p.button.get();
    if (!b || !b->press_.held || !b->IsInteractableInHierarchy()) Release(p, false, {});
  }

  for (const PointerEvent& e : Input::frameEvents()) {
    Press* p = FindPress(e.finger);
    switch (e.kind) {
      case PointerEvent::Kind::Down: {
        if (p) Release(*p, false, {});
        Button* b = EventSystem::ButtonAt(e.position);
        // A button already held by one finger ignores a second, so one button never fills two
        // slots.
        if (!b || !b->IsInteractableInHierarchy() || b->press_.held) break;
        Press* slot = FreePress();
        if (!slot) break;
        slot->used = true;
        slot->finger = e.finger;
        slot->button = b;
        b->SetPressState(true, true);
        break;
      }
      case PointerEvent::Kind::Move:
        if (p) {
          // Sliding off keeps the press; only lifting over the same button clicks.
          if (Button* b = p->button.get()) b->SetPressState(true, EventSystem::ButtonAt(e.position) == b);
        }
        break;
      case PointerEvent::Kind::Up:
        if (p) Release(*p, true, e.position);
        break;
      case PointerEvent::Kind::Cancel:
        if (p) Release(*p, false, {});
        break;
    }
  }
}

void UISystem::OnLateUpdate() { EventSystem::FillOverlay(overlay_); }

}  // namespace engine
