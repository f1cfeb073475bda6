/*
 * Turns UTF-8 text into glyph quads for the 2D layer, from TrueType outlines baked to signed
 * distances at one fixed size. Load opens the faces and takes the line metrics; Measure and
 * AppendQuads decode into scratch_ and ask GetGlyph for each character, which on a cache miss
 * bakes it and packs it into the atlas. Metrics stay in ems until multiplied by the requested
 * size. The scratch buffer, cache and atlas change without a lock, so a Font serves one thread at
 * a time.
 */
#include "engine/render/font.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/core/log.hpp"
#include "engine/render/draw2d.hpp"

namespace engine {

namespace {
constexpr int kAtlasSize = 1024;
constexpr float kBakeSize = 48.f;  // pixels per em in the atlas
constexpr int kPadding = 6;
constexpr unsigned char kOnEdge = 128;
// With 128 on the outline, a pixel of distance is worth about 21.3: one pixel inside reads about
// 149, and 6 pixels outside reaches 0. The ramp ends exactly where the padding does, whatever
// kPadding is.
constexpr float kDistScale = 128.f / kPadding;  // atlas value change per pixel

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::string FontDir(const char* sub) {
  // The variable replaces the whole path and `sub` is ignored, so regular, bold and fallback files
  // must then share one directory.
  if (const char* env = std::getenv("BALLGATE_FONT_DIR")) return std::string(env) + "/";
  return std::string("/usr/share/fonts/truetype/") + sub + "/";
}
}  // namespace

struct Font::Impl {
  struct Face {
    // stbtt_fontinfo points into these bytes, so they must stay in place as long as glyphs may be
    // baked.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float scale = 0;  // stb scale for kBakeSize pixels
    bool ok = false;
  };
  Face faces[2];
  // Shelf packer: next free column, first row of the current shelf and its tallest glyph. Rows
  // count from the top of the image, and one texel is left free between neighbours.
  int shelfX = 1, shelfY = 1, shelfH = 0;
  bool full = false;
};

Font::Font() : impl_(std::make_unique<Impl>()), atlas_(std::make_shared<Texture>(kAtlasSize, kAtlasSize, 1)) {
  atlas_->name = "font-atlas";
}
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& primaryFile, const std::string& fallbackFile, std::string* error) {
  std::shared_ptr<Font> f(new Font());
  const std::string files[2] = {primaryFile, fallbackFile};
  for (int i = 0; i < 2; ++i) {
    if (files[i].empty()) continue;
    auto& face = f->impl_->faces[i];
    face.data = ReadFile(files[i]);
    if (face.data.empty() ||
        !stbtt_InitFont(&face.info, face.data.data(), stbtt_GetFontOffsetForIndex(face.data.data(), 0))) {
      const std::string why = "Cannot read the font " + files[i];
      if (!error) Log::Error(why);
      else *error += (error->empty() ? "" : "; ") + why;
      continue;
    }
    face.scale = stbtt_ScaleForMappingEmToPixels(&face.info, kBakeSize);
    face.ok = true;
  }
  auto& main = f->impl_->faces[0];
  // The primary face is required because the line metrics come from it. A failed fallback still
  // returns a font, so a reported error does not imply null.
  if (!main.ok) return nullptr;
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&main.info, &asc, &desc, &gap);
  // scale is 48 pixels over the units per em, so dividing by 48 leaves 1 / units per em. desc is
  // negative below the baseline, hence asc - desc below.
  float em = main.scale / kBakeSize;  // font units to ems
  f->ascent_ = asc * em;
  f->descent_ = desc * em;
  f->lineHeight_ = (asc - desc + gap) * em;
  // Digits, signs and Latin letters up front, so play never bakes them.
  for (char32_t c = 32; c < 127; ++c) f->GetGlyph(c);
  f->GetGlyph(U'级');
  return f;
}

namespace {
const std::string kFallback = "DroidSansFallbackFull.ttf";
std::string RegularFile() { return FontDir("dejavu") + "DejaVuSans.ttf"; }
std::string BoldFile() { return FontDir("dejavu") + "DejaVuSans-Bold.ttf"; }
// The installed defaults; loaded (once) is set even when a face failed, so it is not read again.
struct Installed {
  std::shared_ptr<Font> font;
  bool loaded = false;
};
Installed& Regular() {
  static Installed i;
  return i;
}
Installed& Bold() {
  static Installed i;
  return i;
}
std::shared_ptr<Font> Get(Installed& slot, const std::string& file) {
  if (!slot.loaded) {
    slot.font = Font::Load(file, FontDir("droid") + kFallback);
    slot.loaded = true;
  }
  return slot.font;
}
}  // namespace

std::shared_ptr<Font> Font::Default() { return Get(Regular(), RegularFile()); }
std::shared_ptr<Font> Font::DefaultBold() { return Get(Bold(), BoldFile()); }

DefaultFonts Font::LoadDefaults() {
  DefaultFonts out;
  const std::string fallback = FontDir("droid") + kFallback;
  out.regular = Load(RegularFile(), fallback, &out.error);
  out.bold = Load(BoldFile(), fallback, &out.error);
  return out;
}

void Font::InstallDefaults(DefaultFonts fonts) {
  if (!fonts.error.empty()) Log::Error(fonts.error);
  for (auto [slot, font] : {std::pair{&Regular(), &fonts.regular}, std::pair{&Bold(), &fonts.bold}}) {
    if (slot->loaded) continue;
    slot->font = std::move(*font);
    slot->loaded = true;
  }
}

float Font::sdfPixelRange() { return kDistScale; }
float Font::bakeSize() { return kBakeSize; }

const Glyph& Font::GetGlyph(char32_t cp) {
  auto it = glyphs_.find(cp);
  if (it != glyphs_.end()) return it->second;
  Glyph g;
  Impl::Face* face = nullptr;
  int index = 0;
  for (auto& f : impl_->faces) {
    if (!f.ok) continue;
    // Index 0 is TrueType's missing-glyph slot, so it passes the search on to the next face.
    index = stbtt_FindGlyphIndex(&f.info, static_cast<int>(cp));
    if (index) {
      face = &f;
      break;
    }
  }
  if (!face) {
    g.advance = 0.6f;  // a missing glyph keeps its place
    return glyphs_.emplace(cp, g).first->second;
  }
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&face->info, index, &adv, &lsb);
  g.advance = adv * face->scale / kBakeSize;
  int w = 0, h = 0, xoff = 0, yoff = 0;
  unsigned char* sdf =
      stbtt_GetGlyphSDF(&face->info, face->scale, index, kPadding, kOnEdge, kDistScale, &w, &h, &xoff, &yoff);
  if (sdf && w > 0 && h > 0) {
    Impl& im = *impl_;
    // At shelfX 1000 a glyph 30 wide would need 1031 columns of 1024, so it opens a new shelf
    // below the tallest glyph of this one.
    if (im.shelfX + w + 1 > kAtlasSize) {
      im.shelfX = 1;
      im.shelfY += im.shelfH + 1;
      im.shelfH = 0;
    }
    // `full` only limits the warning to one. This glyph is cached as invisible but keeps its
    // advance; a later, smaller one may still fit.
    if (im.shelfY + h + 1 > kAtlasSize) {
      if (!im.full) Log::Warning("Font atlas is full; further characters are not drawn");
      im.full = true;
    } else {
      auto& px = atlas_->pixels();
      // Rows stored bottom-up so v grows upwards like the quads.
      for (int y = 0; y < h; ++y) {
        // With shelfY 1 the glyph's top row lands in row 1022, whose upper edge is v = 1023 /
        // 1024, the same value v1 gets below.
        int dstRow = kAtlasSize - 1 - (im.shelfY + y);
        std::copy(sdf + y * w, sdf + (y + 1) * w, px.begin() + dstRow * kAtlasSize + im.shelfX);
      }
      float inv = 1.f / kAtlasSize;
      g.u0 = im.shelfX * inv;
      g.u1 = (im.shelfX + w) * inv;
      g.v1 = (kAtlasSize - im.shelfY) * inv;      // top row of the glyph
      g.v0 = (kAtlasSize - im.shelfY - h) * inv;  // bottom row
      g.x0 = xoff / kBakeSize;
      g.x1 = (xoff + w) / kBakeSize;
      // stb measures yoff downwards from the baseline: yoff -36 with h 46 gives y1 = 0.75 and y0 =
      // -10 / 48.
      g.y1 = -yoff / kBakeSize;
      g.y0 = -(yoff + h) / kBakeSize;
      g.visible = true;
      im.shelfX += w + 1;
      im.shelfH = std::max(im.shelfH, h);
      atlas_->Touch();
    }
  }
  if (sdf) stbtt_FreeSDF(sdf, nullptr);
  return glyphs_.emplace(cp, g).first->second;
}

void Font::DecodeUtf8(std::string_view s, std::vector<char32_t>& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size()) {
      out.push_back(0xFFFD);  // truncated sequence at the end
      break;
    }
    bool bad = false;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) {
        bad = true;
        break;
      }
      // Each continuation byte adds six bits: E7 BA A7 starts as 7, becomes 0x1FA, then 0x7EA7,
      // which is 级.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (bad) {
      out.push_back(0xFFFD);
      // Only the lead byte is dropped, so the byte that broke the sequence is decoded afresh: C3
      // 41 gives U+FFFD, then 'A'.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
}

Vector2 Font::Measure(std::string_view utf8, float size) {
  DecodeUtf8(utf8, scratch_);
  float widest = 0, line = 0;
  int lines = 1;
  for (char32_t c : scratch_) {
    if (c == U'\n') {
      widest = std::max(widest, line);
      line = 0;
      ++lines;
      continue;
    }
    line += GetGlyph(c).advance;
  }
  widest = std::max(widest, line);
  return {widest * size, (ascent_ - descent_ + (lines - 1) * lineHeight_) * size};
}

void Font::AppendQuads(std::string_view utf8, float size, Color color, const Rect& box, TextAnchor anchor,
                       DrawList2D& out, float outline, Color outlineColor) {
  DecodeUtf8(utf8, scratch_);
  // Split into lines without allocating: walk twice.
  int lines = 1;
  for (char32_t c : scratch_) lines += c == U'\n';
  float blockH = (ascent_ - descent_ + (lines - 1) * lineHeight_) * size;
  // Relies on TextAnchor listing its values row by row, left to right: MiddleRight is 5, so row 1
  // and col 2.
  int a = static_cast<int>(anchor);
  int row = a / 3, col = a % 3;  // row 0 upper, 2 lower; col 0 left, 2 right
  float top;
  if (row == 0) top = box.y + box.height;
  else if (row == 1) top = box.y + (box.height + blockH) * 0.5f;
  else top = box.y + blockH;
  float baseline = top - ascent_ * size;
  std::size_t i = 0;
  // The <= gives empty text, and the empty line after a trailing newline, a pass of their own, so
  // the passes match the count in `lines`.
  while (i <= scratch_.size()) {
    std::size_t end = i;
    float w = 0;
    while (end < scratch_.size() && scratch_[end] != U'\n') w += GetGlyph(scratch_[end++]).advance * size;
    float x = col == 0 ? box.x : col == 1 ? box.x + (box.width - w) * 0.5f : box.x + box.width - w;
    for (std::size_t k = i; k < end; ++k) {
      const Glyph& g = GetGlyph(scratch_[k]);
      if (g.visible) {
        Quad2D q;
        q.rect = {x + g.x0 * size, baseline + g.y0 * size, (g.x1 - g.x0) * size, (g.y1 - g.y0) * size};
        q.uv = {g.u0, g.v0, g.u1, g.v1};
        q.color = color;
        q.texture = atlas_.get();
        q.kind = QuadKind::SdfGlyph;
        q.outline = outline;
        q.outlineColor = outlineColor;
        // Atlas pixels per pixel of text: 2 at size 24, 0.5 at size 96. The floor of 1 keeps a
        // zero size from dividing by zero.
        q.smoothing = kBakeSize / std::max(size, 1.f);
        out.Add(q);
      }
      x += g.advance * size;
    }
    baseline -= lineHeight_ * size;
    i = end + 1;
  }
}

}  // namespace engine
