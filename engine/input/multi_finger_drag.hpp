#pragma once
// Raises the screen drag of the fingers that pass its filter, once per frame while at least one
// of them is down (or lifted during the frame).
//
// `isFinger` and `FingerCheck()`: the component sets `isFinger` in every frame in which it holds
// a passing finger, before it computes and raises that frame's drag. Lifting the fingers does not
// clear it. It is cleared only at the end of such a frame, and only when the component has no
// world-from-to listener (`onWorldFromTo` empty). So without that listener the flag reads true
// from this component's Update to the end of every frame with a passing finger, and false
// otherwise; with a listener, it stays true from the first such frame on.
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/function.hpp"
#include "engine/core/math.hpp"
#include "engine/input/fingers.hpp"

namespace engine {

class MultiFingerDrag : public Behaviour {
 public:
  FingerFilter filter;
  float deltaScale = 1.f;  // multiplies the raised delta
  // The averaged drag of the passing fingers, window pixels × deltaScale.
  Event<Vector2> onDrag;
  // Optional world-from-to listener: the fingers' averaged screen point before and after this
  // frame's movement. A listener that owns a camera turns them into world points.
  Function<void(Vector2 screenFrom, Vector2 screenTo)> onWorldFromTo;

  bool isFinger = false;
  bool FingerCheck() const { return isFinger; }

  void OnEnable() override;
  void Update() override;

 private:
  Routine ClearAtEndOfFrame();
  bool clearPending_ = false;
};

}  // namespace engine
