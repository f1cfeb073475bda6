#pragma once
// The 2D layer drawn over the 3D scene: quads in window pixels (origin bottom left), drawn in the
// order they were added. The UI toolkit fills it each frame; the renderer draws it.
#include <cstdint>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

class Texture;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: bottom-left corner
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

enum class QuadKind : std::uint8_t {
  Solid,     // colour, optionally times an RGBA texture
  Rounded,   // solid with rounded corners of `radius` pixels, anti-aliased
  SdfGlyph,  // a glyph of the font's signed-distance atlas
};

struct Quad2D {
  Rect rect;
  Vector4 uv{0, 0, 1, 1};  // u0, v0, u1, v1; v0 at the bottom of the rect
  Color color;
  const Texture* texture = nullptr;  // null: white
  QuadKind kind = QuadKind::Solid;
  float radius = 0;          // Rounded: corner radius in pixels
  float outline = 0;         // SdfGlyph: outline width in pixels
  Color outlineColor = Color::Black();
  float smoothing = 1;       // SdfGlyph: pixels of edge softness
};

class DrawList2D {
 public:
  void Clear() { quads_.clear(); }
  void Add(const Quad2D& q) { quads_.push_back(q); }
  const std::vector<Quad2D>& quads() const { return quads_; }
  std::size_t size() const { return quads_.size(); }
  void Reserve(std::size_t n) { quads_.reserve(n); }

 private:
  std::vector<Quad2D> quads_;
};

// A system that produces the 2D layer (the UI toolkit) implements this; the renderer draws its list
// after the 3D scene. The renderer finds it among the engine's systems with GetSystem<OverlaySource>()
// (a cross-cast), whatever else the system derives from.
class OverlaySource {
 public:
  virtual ~OverlaySource() = default;
  virtual const DrawList2D& overlay() const = 0;
};

}  // namespace engine
