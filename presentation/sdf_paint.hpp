#pragma once
// Painting pictures in code from distance functions: anti-aliased shapes in straight alpha, for
// the HUD's sprites and the splash logo. Pure functions on their own pixels, so a loading thread
// may paint.
#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/render/texture.hpp"

namespace ballgate::paint {

using engine::Color;
using engine::TexturePtr;
using engine::Vector2;

inline constexpr float kPi = 3.14159265f;

inline Color Scaled(Color c, float k) {
  return {std::min(1.f, c.r * k), std::min(1.f, c.g * k), std::min(1.f, c.b * k), c.a};
}
inline Color Mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.f, 1.f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// --- distance functions (negative inside), in texels ---
inline float Circle(Vector2 p, Vector2 c, float r) { return glm::length(p - c) - r; }
inline float Box(Vector2 p, Vector2 c, Vector2 half, float r) {
  const Vector2 q = glm::abs(p - c) - half + Vector2(r);
  return glm::length(glm::max(q, Vector2(0.f))) + std::min(std::max(q.x, q.y), 0.f) - r;
}
inline float Capsule(Vector2 p, Vector2 a, Vector2 b, float r) {
  const Vector2 pa = p - a, ba = b - a;
  const float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-6f), 0.f, 1.f);
  return glm::length(pa - ba * h) - r;
}
// A stroke of half-width `r` along the arc of radius `radius` around `c` from `start` radians
// counter-clockwise through `sweep` radians, with round ends.
inline float Arc(Vector2 p, Vector2 c, float radius, float start, float sweep, float r) {
  const Vector2 d = p - c;
  float a = std::atan2(d.y, d.x) - start;
  a -= 2.f * kPi * std::floor(a / (2.f * kPi));  // 0 .. 2 pi from the start
  if (a <= sweep) return std::abs(glm::length(d) - radius) - r;
  const Vector2 a0 = c + radius * Vector2(std::cos(start), std::sin(start));
  const Vector2 a1 = c + radius * Vector2(std::cos(start + sweep), std::sin(start + sweep));
  return std::min(glm::length(p - a0), glm::length(p - a1)) - r;
}
// A convex polygon with its points counter-clockwise (y up). Exact inside, mitred outside.
inline float Convex(Vector2 p, std::span<const Vector2> pts) {
  float d = -1e9f;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Vector2 a = pts[i], e = pts[(i + 1) % pts.size()] - a;
    const Vector2 n = glm::normalize(Vector2(e.y, -e.x));
    d = std::max(d, glm::dot(p - a, n));
  }
  return d;
}
inline Vector2 Rotate(Vector2 v, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// RGBA float pixels, row 0 at the bottom like the screen and the renderer's textures.
class Painter {
 public:
  Painter(int w, int h) : w_(std::max(1, w)), h_(std::max(1, h)), px_(static_cast<std::size_t>(w_ * h_), Color(1, 1, 1, 0)) {}
  int w() const { return w_; }
  int h() const { return h_; }
  Vector2 size() const { return {static_cast<float>(w_), static_cast<float>(h_)}; }

  // Paints `shade(p)` over the pixels inside `sdf`, with a one-texel soft edge.
  template <class Sdf, class Shade>
  void Fill(Sdf&& sdf, Shade&& shade) {
    FillIn({0.f, 0.f}, size(), std::forward<Sdf>(sdf), std::forward<Shade>(shade));
  }
  template <class Sdf>
  void Fill(Sdf&& sdf, Color c) {
    Fill(std::forward<Sdf>(sdf), [c](Vector2) { return c; });
  }
  // The same inside the box from `lo` to `hi` (texels): the shape lies within it.
  template <class Sdf, class Shade>
  void FillIn(Vector2 lo, Vector2 hi, Sdf&& sdf, Shade&& shade) {
    const int x0 = std::max(0, static_cast<int>(std::floor(lo.x))), x1 = std::min(w_, static_cast<int>(std::ceil(hi.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(lo.y))), y1 = std::min(h_, static_cast<int>(std::ceil(hi.y)));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Vector2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        const float cover = std::clamp(0.5f - sdf(p), 0.f, 1.f);
        if (cover <= 0.f) continue;
        const Color c = shade(p);
        Over(px_[static_cast<std::size_t>(y * w_ + x)], c, cover * c.a);
      }
    }
  }

  TexturePtr Finish(std::string name) const {
    auto tex = std::make_shared<engine::Texture>(w_, h_, 4);
    tex->name = std::move(name);
    auto& out = tex->pixels();
    for (std::size_t i = 0; i < px_.size(); ++i) {
      const engine::Color32 c(px_[i]);
      out[i * 4 + 0] = c.r;
      out[i * 4 + 1] = c.g;
      out[i * 4 + 2] = c.b;
      out[i * 4 + 3] = c.a;
    }
    return tex;
  }

 private:
  static void Over(Color& dst, Color src, float a) {
    const float outA = a + dst.a * (1.f - a);
    if (outA <= 0.f) return;
    const float k = dst.a * (1.f - a);
    dst = {(src.r * a + dst.r * k) / outA, (src.g * a + dst.g * k) / outA, (src.b * a + dst.b * k) / outA, outA};
  }
  int w_, h_;
  std::vector<Color> px_;
};

}  // namespace ballgate::paint
