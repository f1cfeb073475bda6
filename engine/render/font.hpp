#pragma once
// Text: DejaVu Sans with a CJK fallback (Droid Sans Fallback) so labels such as "级" render.
// Glyphs are baked on demand as signed-distance fields into one shared single-channel atlas, so
// text stays sharp at every size, on screen and in the world. CPU only: works headless.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/render/texture.hpp"

namespace engine {

class DrawList2D;

// Metrics in units of the font size (multiply by the size in pixels or world units).
struct Glyph {
  float advance = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // quad relative to the pen on the baseline, y up
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates, v0 at the quad's bottom
  bool visible = false;                  // false for spaces and missing glyphs
};

enum class TextAnchor : std::uint8_t {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

class Font;

// The two default faces, loaded together.
struct DefaultFonts {
  std::shared_ptr<Font> regular, bold;
  std::string error;  // a face that could not be read
};

class Font {
 public:
  // The shared default font (bold for labels is a separate instance). Main thread; loaded at
  // first use unless InstallDefaults came first.
  static std::shared_ptr<Font> Default();
  static std::shared_ptr<Font> DefaultBold();
  // Reading the faces and baking their common glyphs takes tens of milliseconds, so a background
  // load does it on the loading thread (any thread, touching nothing shared) and the main thread
  // then installs the result. Faces already in use stay; InstallDefaults logs the error.
  static DefaultFonts LoadDefaults();
  static void InstallDefaults(DefaultFonts fonts);
  // Null, with an error naming the file, when the file cannot be read; with `error` the reason
  // goes there instead of the log. Any thread.
  static std::shared_ptr<Font> Load(const std::string& primaryFile, const std::string& fallbackFile,
                                    std::string* error = nullptr);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Bakes the glyph on first use. Unknown characters come back invisible with a box advance.
  const Glyph& GetGlyph(char32_t codepoint);

  // Width of the widest line and height of all lines, for a font size in pixels.
  Vector2 Measure(std::string_view utf8, float size);
  // Appends glyph quads laid out inside `box` (window pixels, origin bottom left).
  void AppendQuads(std::string_view utf8, float size, Color color, const struct Rect& box, TextAnchor anchor,
                   DrawList2D& out, float outline = 0, Color outlineColor = Color::Black());

  // The distance-field atlas (one channel). Its version changes when glyphs are added.
  const Texture& atlas() const { return *atlas_; }
  // Pixels of distance per unit of the atlas value around the edge (for the shader).
  static float sdfPixelRange();
  static float bakeSize();

  static void DecodeUtf8(std::string_view utf8, std::vector<char32_t>& out);

 private:
  struct Impl;
  Font();
  std::unique_ptr<Impl> impl_;
  TexturePtr atlas_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::vector<char32_t> scratch_;
  float ascent_ = 0.8f, descent_ = -0.2f, lineHeight_ = 1.2f;
};

using FontPtr = std::shared_ptr<Font>;

}  // namespace engine
