#pragma once
// Pointer and touch state of the current frame. The InputSystem drains the engine's pointer queue
// at the start of every frame (SDL, a test and the autoplay bot all fill the same queue), and the
// static facade `Input` reads the result. The mouse is finger 0; the first finger down drives the
// "mouse button" calls, so desktop and phone code read the same.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/platform.hpp"
#include "engine/core/system.hpp"

namespace engine {

enum class TouchPhase : std::uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = -1;
  Vector2 position{0.f};       // window pixels, origin bottom left
  Vector2 deltaPosition{0.f};  // movement during this frame
  Vector2 startPosition{0.f};  // where the finger went down
  // Ended or Canceled wins over Began: a finger that went down and up within one frame reads
  // Ended with `pressedThisFrame` set.
  TouchPhase phase = TouchPhase::Canceled;
  bool pressedThisFrame = false;
  // Asked of the UI (PointerHitTest) at the moment the finger went down.
  bool startedOverUI = false;
};

// Answers whether a screen point lies over a UI element that takes touches. The UI system
// implements it (a System, so the engine's system lookup finds it); the input system asks it
// once per press.
class PointerHitTest : public System {
 public:
  virtual bool IsPointerOverUI(Vector2 screenPoint) = 0;
  // Whether a press at this point is owned by a UI layer that hides it from the game.
  virtual bool IsPointerCaptured(Vector2 /*screenPoint*/) { return false; }
};

class InputSystem : public System {
 public:
  static constexpr int kMaxFingers = 10;

  InputSystem();
  void OnPlatformEvents() override;

  bool mouseHeld() const { return mouseHeld_; }
  bool mouseDown() const { return mouseDown_; }
  bool mouseUp() const { return mouseUp_; }
  Vector2 mousePosition() const { return mousePosition_; }
  int touchCount() const { return touchCount_; }
  const Touch& touch(int index) const;
  // This frame's pointer events in arrival order, after sanitising (finger ids below 0 and
  // positions that are not finite are dropped). UI buttons replay them, so a press and release
  // within one frame still clicks.
  const std::vector<PointerEvent>& frameEvents() const { return events_; }

 private:
  struct Finger {
    Touch touch;
    bool used = false;
    bool held = false;
    bool captured = false;  // owned by a capturing UI layer: not one of the game's touches
    std::uint64_t order = 0;  // press serial, for a stable touch order
  };
  Finger* Find(int fingerId);
  Finger* Allocate(int fingerId);
  void Apply(const PointerEvent& e, PointerHitTest* hit);
  void RebuildOrder();

  std::array<Finger, kMaxFingers> fingers_{};
  std::array<int, kMaxFingers> order_{};
  int touchCount_ = 0;
  std::uint64_t nextOrder_ = 1;
  std::vector<PointerEvent> events_;
  int primary_ = -1;  // finger id that drives the mouse calls
  bool mouseHeld_ = false, mouseDown_ = false, mouseUp_ = false;
  Vector2 mousePosition_{0.f};
};

// Static facade over the current engine's InputSystem. Without one every call reads "nothing".
class Input {
 public:
  // Only button 0 exists: the mouse, or the first finger on a touch screen.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector2 mousePosition();
  // Fingers held now or lifted this frame, in the order they went down.
  static int touchCount();
  // A copy; an index out of range gives a Canceled touch with finger id -1.
  static Touch GetTouch(int index);
  static const std::vector<PointerEvent>& frameEvents();
  static InputSystem* system();
};

}  // namespace engine
