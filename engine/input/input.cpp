/*
 * Turns the engine's queue of pointer events into per-frame touch and mouse state. At the start of
 * a frame OnPlatformEvents ages the fingers, copies and filters the queue, adds cancels when the
 * window is inactive, applies the events in order and rebuilds the list of visible touches. The
 * static facade then reads that result, and the injection functions feed the same queue from the
 * other end. Facade and injection both look up the current engine on each call and tolerate its
 * absence.
 */
#include "engine/input/input.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/input/inject.hpp"

namespace engine {

namespace {
bool Finite(Vector2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
const Touch kNoTouch{};
}  // namespace

InputSystem::InputSystem() { events_.reserve(64); }

// `index` counts visible touches in press order; order_ maps it to a slot in fingers_. The
// reference points into live state, which the next frame changes.
const Touch& InputSystem::touch(int index) const {
  if (index < 0 || index >= touchCount_) return kNoTouch;
  return fingers_[static_cast<std::size_t>(order_[static_cast<std::size_t>(index)])].touch;
}

// Also finds a finger lifted this frame, as its slot stays used until the next one. Callers test
// `held` where that matters.
InputSystem::Finger* InputSystem::Find(int fingerId) {
  for (auto& f : fingers_) {
    if (f.used && f.touch.fingerId == fingerId) return &f;
  }
  return nullptr;
}

InputSystem::Finger* InputSystem::Allocate(int fingerId) {
  for (auto& f : fingers_) {
    if (!f.used) {
      f = Finger{};
      f.used = true;
      f.touch.fingerId = fingerId;
      return &f;
    }
  }
  return nullptr;  // more fingers than a hand has: the extra one is ignored
}

void InputSystem::OnPlatformEvents() {
  Engine* engine = Engine::Current();
  if (!engine) return;

  // Fingers lifted last frame leave; the rest start the frame still.
  for (auto& f : fingers_) {
    if (!f.used) continue;
    // A slot outlives its release by one frame, so game code gets to read Ended or Canceled before
    // the touch disappears.
    if (!f.held) {
      f.used = false;
      continue;
    }
    f.touch.phase = TouchPhase::Stationary;
    f.touch.deltaPosition = Vector2(0.f);
    f.touch.pressedThisFrame = false;
  }
  mouseDown_ = mouseUp_ = false;

  events_.clear();
  for (const PointerEvent& e : engine->pointerQueue().events()) {
    // A Cancel may carry any position, because a tracked finger's last known one replaces it
    // below.
    if (e.finger < 0 || (e.kind != PointerEvent::Kind::Cancel && !Finite(e.position))) continue;
    events_.push_back(e);
  }
  engine->pointerQueue().Clear();

  // A window that lost focus or went to the background never delivers the releases of the
  // fingers it held: cancel them, so no drag or button press stays stuck.
  if (!engine->isFocused() || engine->isPaused()) {
    for (auto& f : fingers_) {
      // Appended after the queued events, so a real Up already in the queue goes first and this
      // Cancel then finds the finger no longer held.
      if (f.used && f.held) events_.push_back({PointerEvent::Kind::Cancel, f.touch.fingerId, f.touch.position});
    }
  }

  PointerHitTest* hit = engine->GetSystem<PointerHitTest>();
  for (PointerEvent& e : events_) {
    if (e.kind == PointerEvent::Kind::Cancel) {
      // Written back into events_, so readers of frameEvents() see where the finger was. It also
      // makes the cancel add no movement.
      if (Finger* f = Find(e.finger)) e.position = f->touch.position;
    }
    Apply(e, hit);
  }
  RebuildOrder();
}

// Moves one finger through its press, drag and release. `primary_` is the finger behind the mouse
// calls: a press claims it when it is vacant, and lifting that finger vacates it. Other fingers
// still held do not inherit it; the next press that is not captured does.
void InputSystem::Apply(const PointerEvent& e, PointerHitTest* hit) {
  Finger* f = Find(e.finger);
  switch (e.kind) {
    case PointerEvent::Kind::Down: {
      if (!f) f = Allocate(e.finger);
      if (!f) return;
      // A second press of a held finger (a lost release) starts a new stroke.
      f->held = true;
      // A fresh serial puts a repeated press behind fingers that were already down.
      f->order = nextOrder_++;
      Touch& t = f->touch;
      t.position = t.startPosition = e.position;
      t.deltaPosition = Vector2(0.f);
      t.phase = TouchPhase::Began;
      t.pressedThisFrame = true;
      t.startedOverUI = hit && hit->IsPointerOverUI(e.position);
      // startedOverUI is true only with a non-null `hit`, so the short circuit also guards this
      // call.
      f->captured = t.startedOverUI && hit->IsPointerCaptured(e.position);
      if (f->captured) {
        if (primary_ == e.finger) {  // a lost release: the stroke the game saw ends here
          primary_ = -1;
          mouseHeld_ = false;
        }
        return;
      }
      if (primary_ < 0 || primary_ == e.finger) {
        primary_ = e.finger;
        mouseHeld_ = mouseDown_ = true;
        mousePosition_ = e.position;
      }
      return;
    }
    case PointerEvent::Kind::Move: {
      if (!f || !f->held) {
        // The mouse moves without a button: only the pointer position follows.
        if (e.finger == 0 && primary_ < 0) mousePosition_ = e.position;
        return;
      }
      Touch& t = f->touch;
      // Adds up over the frame: moves from 100 to 104 to 110 give 4 + 6 = 10.
      t.deltaPosition += e.position - t.position;
      t.position = e.position;
      // Began is kept when the finger also moves in its first frame, so the press is not hidden.
      if (t.phase == TouchPhase::Stationary) t.phase = TouchPhase::Moved;
      if (primary_ == e.finger) mousePosition_ = e.position;
      return;
    }
    case PointerEvent::Kind::Up:
    case PointerEvent::Kind::Cancel: {
      if (!f || !f->held) return;  // a release without a press is noise
      Touch& t = f->touch;
      t.deltaPosition += e.position - t.position;
      t.position = e.position;
      t.phase = e.kind == PointerEvent::Kind::Up ? TouchPhase::Ended : TouchPhase::Canceled;
      f->held = false;
      if (primary_ == e.finger) {
        primary_ = -1;
        mouseHeld_ = false;
        // mouseDown_ is left alone: after a press and release within one frame, down and up both
        // read true while held reads false.
        mouseUp_ = true;
        mousePosition_ = e.position;
      }
      return;
    }
  }
}

// Lists slots that are in use and not captured, sorted by press serial. If slot 0 was reused by
// press 5 while slot 1 still holds press 2, order_ becomes {1, 0}, so the older touch stays at
// index 0.
void InputSystem::RebuildOrder() {
  touchCount_ = 0;
  for (int i = 0; i < kMaxFingers; ++i) {
    const Finger& f = fingers_[static_cast<std::size_t>(i)];
    if (f.used && !f.captured) order_[static_cast<std::size_t>(touchCount_++)] = i;
  }
  std::sort(order_.begin(), order_.begin() + touchCount_, [this](int a, int b) {
    return fingers_[static_cast<std::size_t>(a)].order < fingers_[static_cast<std::size_t>(b)].order;
  });
}

// --- facade ----------------------------------------------------------------------------------

InputSystem* Input::system() {
  Engine* e = Engine::Current();
  return e ? e->GetSystem<InputSystem>() : nullptr;
}

bool Input::GetMouseButton(int button) {
  InputSystem* s = system();
  return button == 0 && s && s->mouseHeld();
}
bool Input::GetMouseButtonDown(int button) {
  InputSystem* s = system();
  return button == 0 && s && s->mouseDown();
}
bool Input::GetMouseButtonUp(int button) {
  InputSystem* s = system();
  return button == 0 && s && s->mouseUp();
}
Vector2 Input::mousePosition() {
  InputSystem* s = system();
  return s ? s->mousePosition() : Vector2(0.f);
}
int Input::touchCount() {
  InputSystem* s = system();
  return s ? s->touchCount() : 0;
}
Touch Input::GetTouch(int index) {
  InputSystem* s = system();
  return s ? s->touch(index) : kNoTouch;
}
const std::vector<PointerEvent>& Input::frameEvents() {
  // Gives the returned reference something to refer to when there is no input system.
  static const std::vector<PointerEvent> none;
  InputSystem* s = system();
  return s ? s->frameEvents() : none;
}

// --- injection -------------------------------------------------------------------------------

namespace input {
namespace {
void Push(PointerEvent::Kind kind, Vector2 position, int finger) {
  Engine* e = Engine::Current();
  if (!e) {
    Log::Warning("Input injected without an engine is dropped");
    return;
  }
  e->pointerQueue().Push({kind, finger, position});
}
}  // namespace

void Press(Vector2 position, int finger) { Push(PointerEvent::Kind::Down, position, finger); }
void Move(Vector2 position, int finger) { Push(PointerEvent::Kind::Move, position, finger); }
void Release(Vector2 position, int finger) { Push(PointerEvent::Kind::Up, position, finger); }
void Cancel(int finger) { Push(PointerEvent::Kind::Cancel, Vector2(0.f), finger); }
// Both events land in one batch, so the touch reads Ended with pressedThisFrame set.
void Tap(Vector2 position, int finger) {
  Press(position, finger);
  Release(position, finger);
}
}  // namespace input

}  // namespace engine
