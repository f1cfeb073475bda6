#pragma once
// A small CPU rasteriser for the 2D overlay, so tests can look at a screen without a GPU:
// solid and textured quads, anti-aliased rounded rectangles and distance-field glyphs with
// outlines, blended in order over a background.
#include <string>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/render/draw2d.hpp"

namespace engine::uitest {

struct RasterImage {
  int width = 0, height = 0;
  std::vector<Color> pixels;  // rows bottom-up, like the screen
  Color At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
  Color& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// `sdfRange`: the font atlas's distance units per texel (Font::sdfPixelRange()).
RasterImage Rasterise(const DrawList2D& list, int width, int height, Color background, float sdfRange);
bool WritePng(const RasterImage& image, const std::string& path);

}  // namespace engine::uitest
