#pragma once
// What the platform layer (window, or a test or bot) hands the engine each frame:
// pointer events and the screen size. The input system drains the pointer queue at the start of
// every frame, so injected input and SDL input take exactly the same path.
#include <cstdint>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

struct PointerEvent {
  enum class Kind : std::uint8_t { Down, Move, Up, Cancel };
  Kind kind = Kind::Down;
  int finger = 0;     // the mouse is finger 0
  Vector2 position;   // window pixels, origin bottom left, Y up
};

// Window size in pixels. Headless runs keep the default portrait size, so the UI lays out and
// raycasts exactly as in the default window.
struct Screen {
  static inline int width = 540;
  static inline int height = 960;
};

// Filled by the platform layer (or injected), drained by the input system.
class PointerQueue {
 public:
  PointerQueue() { events_.reserve(64); }
  void Push(const PointerEvent& e) { events_.push_back(e); }
  const std::vector<PointerEvent>& events() const { return events_; }
  void Clear() { events_.clear(); }

 private:
  std::vector<PointerEvent> events_;
};

}  // namespace engine
