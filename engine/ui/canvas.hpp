#pragma once
// The root of a screen: everything below a Canvas is UI. A canvas lays its children out on a
// portrait reference resolution (1080 × 1920 canvas units) scaled to fit the window, so the whole
// reference rectangle is always visible and the longer side of the window gets the extra room.
//
// UI world space is window pixels (origin bottom left, Y up). The canvas drives its own
// transform to express that: it sits at the window centre with a uniform scale of scaleFactor(),
// so any UI element's Transform position is its pivot in window pixels. Keep canvases as root
// objects. A Canvas below another Canvas is ignored: its object lays out as an ordinary element.
#include <cstdint>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

class Canvas : public Behaviour {
 public:
  Vector2 referenceResolution{1080.f, 1920.f};
  // Higher draws on top and takes touches first; equal orders stack by creation, later on top.
  int sortOrder = 0;
  // A press that starts on an element of this canvas belongs to it alone, as a native view over
  // the game would own it: the game's pointer state (Input's mouse and touch calls) never sees
  // that finger, while the canvas's own buttons still get it.
  bool capturesPointer = false;

  Canvas();
  Canvas(const Canvas& other);
  ~Canvas() override;

  // Window pixels per canvas unit.
  float scaleFactor() const;
  // The canvas rectangle in canvas units: the window divided by scaleFactor().
  Vector2 size() const;
  // Its rectangle in its own units, centred on its pivot.
  LocalRect localRect() const;
  bool isRootCanvas() const;
  // Puts the canvas transform where the window size says (done before every layout).
  void Refresh() const;
  std::uint64_t serial() const { return serial_; }

  void OnEnable() override;
  void OnDisable() override;

  // Every enabled canvas of the running engine, in no particular order.
  static const std::vector<Canvas*>& enabledCanvases();

 private:
  void Unregister();
  std::uint64_t serial_;
  bool registered_ = false;
};

}  // namespace engine
