#pragma once
// Tween shortcuts for UI components, written against the toolkit's method names, so this package
// needs no link to the UI library:
//   rectangle  anchoredPosition() / SetAnchoredPosition(Vector2), position() / SetPosition(Vector3)
//   image      color() / SetColor(Color)
//   group      alpha() / SetAlpha(float)
// Each tween targets its component: destroying the component or its object kills the tween.
#include "engine/tween/detail/object_tween.hpp"

namespace engine::tween {

template <class Rect>
Tween AnchoredPosition(Rect& rect, Vector2 end, float seconds) {
  return detail::OnObject<Vector2>(
      rect, detail::Kind::Value, [](Rect& r) { return Vector2(r.anchoredPosition()); },
      [](Rect& r, const Vector2& v) { r.SetAnchoredPosition(v); }, end, seconds);
}

namespace detail {
template <int Axis, class Rect>
Tween AnchoredAxis(Rect& rect, float end, float seconds) {
  return OnObject<float>(
      rect, Kind::Value, [](Rect& r) { return Vector2(r.anchoredPosition())[Axis]; },
      [](Rect& r, const float& v) {
        Vector2 p = r.anchoredPosition();
        p[Axis] = v;
        r.SetAnchoredPosition(p);
      },
      end, seconds);
}
}  // namespace detail

template <class Rect>
Tween AnchoredX(Rect& rect, float end, float seconds) {
  return detail::AnchoredAxis<0>(rect, end, seconds);
}

template <class Rect>
Tween AnchoredY(Rect& rect, float end, float seconds) {
  return detail::AnchoredAxis<1>(rect, end, seconds);
}

// World position of a UI rectangle.
template <class Rect>
Tween RectPosition(Rect& rect, Vector3 end, float seconds) {
  return detail::OnObject<Vector3>(
      rect, detail::Kind::Value, [](Rect& r) { return Vector3(r.position()); },
      [](Rect& r, const Vector3& v) { r.SetPosition(v); }, end, seconds);
}

template <class Image>
Tween ImageColor(Image& image, Color end, float seconds) {
  return detail::OnObject<Color>(
      image, detail::Kind::Value, [](Image& i) { return Color(i.color()); },
      [](Image& i, const Color& c) { i.SetColor(c); }, end, seconds);
}

// Only the alpha moves; red, green and blue stay as they are at each step.
template <class Image>
Tween ImageAlpha(Image& image, float end, float seconds) {
  return detail::OnObject<float>(
      image, detail::Kind::Value, [](Image& i) { return Color(i.color()).a; },
      [](Image& i, const float& a) {
        Color c = i.color();
        c.a = a;
        i.SetColor(c);
      },
      end, seconds);
}

template <class Group>
Tween GroupAlpha(Group& group, float end, float seconds) {
  return detail::OnObject<float>(
      group, detail::Kind::Value, [](Group& g) { return static_cast<float>(g.alpha()); },
      [](Group& g, const float& a) { g.SetAlpha(a); }, end, seconds);
}

}  // namespace engine::tween
