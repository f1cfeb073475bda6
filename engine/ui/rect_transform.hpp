#pragma once
// The rectangle of a UI element, beside its object's Transform.
//
// Anchors (0..1 of the parent's rectangle) and the pivot (0..1 of the element's own rectangle)
// place the element; `anchoredPosition` is the pivot's offset from the anchor reference point and
// `sizeDelta` the size beyond the anchors' span, both in canvas units. The Transform's local
// position is kept equal to "anchor reference + anchoredPosition", so moving the Transform (a
// local-position or world-position tween) moves the anchored position with it, and a parent that
// changes size (another window size) keeps the anchored position. Local scale is the Transform's.
// World position (`position()`) is window pixels; see canvas.hpp.
//
// An object below a canvas without a RectTransform takes its parent's rectangle as its own.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/render/draw2d.hpp"

namespace engine {

// A rectangle in an object's local units, relative to its origin (the pivot).
struct LocalRect {
  Vector2 min{0.f};
  Vector2 size{0.f};
};

class RectTransform : public Behaviour {
 public:
  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  void SetAnchorMin(Vector2 v);
  void SetAnchorMax(Vector2 v);
  void SetAnchors(Vector2 min, Vector2 max);
  void SetPivot(Vector2 v);
  void SetSizeDelta(Vector2 v);

  Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 p);

  // The element's size in canvas units (anchor span + sizeDelta).
  Vector2 size() const;
  // Its rectangle around the pivot, in its own local units.
  LocalRect rect() const;
  // Its bounding rectangle on screen, window pixels.
  Rect screenRect() const;

  // World position of the pivot: window pixels in x and y; z is kept as given.
  Vector3 position() const;
  void SetPosition(Vector3 p);
  Vector3 localScale() const;
  void SetLocalScale(Vector3 s);

  // Lays the element out inside its parent's rectangle and returns its own. For the layout walk,
  // which knows the parent's rectangle and that this object is not a root canvas.
  LocalRect Layout(const LocalRect& parentRect) const;

 private:
  LocalRect Sync() const;
  template <class F>
  void Change(F&& apply);

  Vector2 anchorMin_{0.5f};
  Vector2 anchorMax_{0.5f};
  Vector2 pivot_{0.5f};
  Vector2 sizeDelta_{100.f};
  // Layout state, refreshed by Layout.
  mutable Vector2 anchored_{0.f};
  mutable Vector2 reference_{0.f};  // anchor reference point at the last layout
  mutable Vector2 written_{0.f};    // local position x, y the layout last wrote
  mutable Vector2 size_{100.f};
  mutable bool tracked_ = false;
};

namespace detail {
// The rectangle the children of `node` lay out in, in `node`'s local units.
LocalRect NodeRect(const Transform& node);
// Bounding rectangle of a local rectangle mapped through a local-to-world matrix.
Rect ToScreen(const Matrix4& localToWorld, const LocalRect& r);
}  // namespace detail

}  // namespace engine
