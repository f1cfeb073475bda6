/*
 * Draws a 2D overlay list into a CPU image and can save the result as a PNG. Rasterise walks the
 * quads in list order, asks Shade for the colour and coverage at each pixel centre a quad may
 * touch, and blends that over what is already there, so later quads end up on top. Shade picks its
 * method by quad kind and reads textures through Sample. Coverage travels in the alpha channel,
 * which lets solid, rounded and glyph quads share one blend step.
 */
#include "tests/engine/ui/overlay_raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/screenshot.hpp"
#include "engine/render/texture.hpp"

namespace engine::uitest {

namespace {

// Bilinear sample of one channel (or RGBA) at texture coordinates, v up.
Color Sample(const Texture& t, float u, float v) {
  // Texel centres lie at half coordinates, hence the - 0.5: with width 4, u = 0.5 gives 1.5, an
  // even mix of texels 1 and 2. The clamp repeats the edge texels and keeps the value
  // non-negative, so the integer cast below rounds down.
  const float fx = std::clamp(u * static_cast<float>(t.width()) - 0.5f, 0.f, static_cast<float>(t.width() - 1));
  const float fy = std::clamp(v * static_cast<float>(t.height()) - 0.5f, 0.f, static_cast<float>(t.height() - 1));
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, t.width() - 1), y1 = std::min(y0 + 1, t.height() - 1);
  const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
  const int n = t.channels();
  auto texel = [&](int x, int y) {
    const std::uint8_t* p = &t.pixels()[(static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width()) + static_cast<std::size_t>(x)) * static_cast<std::size_t>(n)];
    // A single channel is copied into alpha as well, which is where the glyph case reads its
    // distance. Any other count is read as four bytes per texel.
    return n == 1 ? Color(p[0] / 255.f, p[0] / 255.f, p[0] / 255.f, p[0] / 255.f)
                  : Color(p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f);
  };
  const Color top = LerpUnclamped(texel(x0, y1), texel(x1, y1), ax);
  const Color bottom = LerpUnclamped(texel(x0, y0), texel(x1, y0), ax);
  return LerpUnclamped(bottom, top, ay);
}

void Blend(Color& dst, Color src) {
  const float a = std::clamp(src.a, 0.f, 1.f);
  // Source-over with straight alpha: an opaque destination stays opaque, as a + 1 * (1 - a) = 1.
  dst = {src.r * a + dst.r * (1 - a), src.g * a + dst.g * (1 - a), src.b * a + dst.b * (1 - a), a + dst.a * (1 - a)};
}

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Colour of a quad at pixel centre `p`, alpha carrying coverage.
Color Shade(const Quad2D& q, Vector2 p, float sdfRange) {
  const Rect& r = q.rect;
  const float u = LerpUnclamped(q.uv.x, q.uv.z, (p.x - r.x) / r.width);
  const float v = LerpUnclamped(q.uv.y, q.uv.w, (p.y - r.y) / r.height);
  switch (q.kind) {
    case QuadKind::Solid: {
      if (!r.Contains(p)) return Color::Clear();
      return q.texture ? Multiply(q.color, Sample(*q.texture, u, v)) : q.color;
    }
    case QuadKind::Rounded: {
      const Vector2 half(r.width / 2, r.height / 2);
      const Vector2 d = glm::abs(p - Vector2(r.x, r.y) - half) - (half - Vector2(q.radius));
      // Signed distance to the rounded outline, negative inside. For a 200 × 60 quad with radius
      // 30, the centre has d = (-70, 0) and dist = -30.
      const float dist = glm::length(glm::max(d, Vector2(0.f))) + std::min(std::max(d.x, d.y), 0.f) - q.radius;
      Color c = q.color;
      // Fades over one pixel: half coverage on the outline, full from half a pixel inside.
      c.a *= std::clamp(0.5f - dist, 0.f, 1.f);
      return c;
    }
    case QuadKind::SdfGlyph: {
      if (!q.texture || !r.Contains(p)) return Color::Clear();
      const float texelsHigh = (q.uv.w - q.uv.y) * static_cast<float>(q.texture->height());
      const float pixelsPerTexel = texelsHigh > 0 ? r.height / texelsHigh : 1.f;
      const float value = Sample(*q.texture, u, v).a * 255.f;
      // 128 is the glyph's edge. With a range of 32 and 2 pixels per texel, a value of 160 lies 2
      // pixels inside.
      const float dist = (value - 128.f) / sdfRange * pixelsPerTexel;  // pixels, positive inside
      const float fill = std::clamp(dist + 0.5f, 0.f, 1.f);
      if (q.outline <= 0.f) return {q.color.r, q.color.g, q.color.b, q.color.a * fill};
      const float outer = std::clamp(dist + q.outline + 0.5f, 0.f, 1.f);
      // Also keeps the division below from dividing by zero.
      if (outer <= 0.f) return Color::Clear();
      // `fill` never exceeds `outer`, so the ratio stays within 0 to 1. On the glyph's edge with a
      // 2 pixel outline, fill is 0.5 and outer 1: an even mix of both colours.
      Color c = LerpUnclamped(q.outlineColor, q.color, fill / outer);
      c.a *= outer;
      return c;
    }
  }
  return Color::Clear();
}

}  // namespace

RasterImage Rasterise(const DrawList2D& list, int width, int height, Color background, float sdfRange) {
  RasterImage img{width, height, std::vector<Color>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background)};
  for (const Quad2D& q : list.quads()) {
    // Rounds outwards to include partly covered pixels, then clips to the image so that At stays
    // in range.
    const int x0 = std::max(0, static_cast<int>(std::floor(q.rect.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(q.rect.y)));
    const int x1 = std::min(width, static_cast<int>(std::ceil(q.rect.x + q.rect.width)));
    const int y1 = std::min(height, static_cast<int>(std::ceil(q.rect.y + q.rect.height)));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Color c = Shade(q, {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}, sdfRange);
        if (c.a > 0.f) Blend(img.At(x, y), c);
      }
    }
  }
  return img;
}

bool WritePng(const RasterImage& image, const std::string& path) {
  FrameImage frame{image.width, image.height, {}};
  frame.rgba.reserve(image.pixels.size() * 4);
  for (const Color& c : image.pixels) {  // both bottom-up
    const Color32 p(c);
    // Alpha is written as 255 whatever the pixel holds.
    frame.rgba.insert(frame.rgba.end(), {p.r, p.g, p.b, 255});
  }
  return SavePng(frame, path);
}

}  // namespace engine::uitest
