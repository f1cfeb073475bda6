#include "shell/splash_logo.hpp"

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "engine/ui/canvas.hpp"
#include "presentation/sdf_paint.hpp"

namespace ballgate {

using namespace paint;

namespace {

// The wordmark's letters: monoline strokes with round ends, drawn on a cap height of 1 with the
// stroke's centre line from y = 0 to y = 1.
struct Stroke {
  Vector2 a{0.f}, b{0.f};  // a line from a to b
  // or an arc around `a` of radius `radius` from `start` through `sweep` (radians)
  float radius = 0.f, start = 0.f, sweep = 0.f;
  bool arc = false;
};
struct Letter {
  float width;
  std::vector<Stroke> strokes;
};

Stroke Line(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }
Stroke ArcOf(float cx, float cy, float radius, float startDeg, float sweepDeg) {
  return {{cx, cy}, {0.f, 0.f}, radius, startDeg * kPi / 180.f, sweepDeg * kPi / 180.f, true};
}

Letter B() {
  return {0.62f,
          {Line(0, 0, 0, 1), Line(0, 1, 0.31f, 1), ArcOf(0.31f, 0.765f, 0.235f, -90, 180), Line(0.31f, 0.53f, 0, 0.53f),
           Line(0, 0.53f, 0.35f, 0.53f), ArcOf(0.35f, 0.265f, 0.265f, -90, 180), Line(0.35f, 0, 0, 0)}};
}
Letter A() {
  // Wide, with the bar low, so the thick strokes leave the counter open.
  return {0.84f, {Line(0, 0, 0.42f, 1), Line(0.42f, 1, 0.84f, 0), Line(0.14f, 0.33f, 0.70f, 0.33f)}};
}
Letter L() { return {0.5f, {Line(0, 1, 0, 0), Line(0, 0, 0.5f, 0)}}; }
Letter G() {
  return {1.f, {ArcOf(0.5f, 0.5f, 0.5f, 35, 325), Line(0.56f, 0.5f, 1.f, 0.5f)}};
}
Letter T() { return {0.68f, {Line(0, 1, 0.68f, 1), Line(0.34f, 1, 0.34f, 0)}}; }
Letter E() {
  return {0.54f, {Line(0, 0, 0, 1), Line(0, 1, 0.54f, 1), Line(0, 0.52f, 0.46f, 0.52f), Line(0, 0, 0.54f, 0)}};
}

constexpr float kStroke = 0.14f;   // half the stroke's width, of the cap height
constexpr float kSpacing = 0.38f;  // between two letters' centre lines

float StrokeDistance(const Stroke& s, Vector2 p, float r) {
  return s.arc ? Arc(p, s.a, s.radius, s.start, s.sweep, r) : Capsule(p, s.a, s.b, r);
}

// The logo's layout in design units (the logo box is kLogoDesign wide and high, y up).
constexpr Vector2 kLogoDesign{920.f, 760.f};
constexpr Color kInk{0.05f, 0.09f, 0.24f, 1.f};
constexpr Color kGold{1.f, 0.78f, 0.16f, 1.f};
constexpr Color kGate{0.25f, 0.64f, 1.f, 1.f};
constexpr Color kWhite{1.f, 1.f, 1.f, 1.f};

void PaintWordmark(Painter& p, float u) {
  const std::array<Letter, 8> word = {B(), A(), L(), L(), G(), A(), T(), E()};
  float total = 0.f;
  for (const Letter& l : word) total += l.width;
  total += kSpacing * static_cast<float>(word.size() - 1);
  // Cap height from the width left for the letters inside the logo's margins.
  const float cap = (kLogoDesign.x - 40.f) / (total + 2.f * kStroke) * u;
  const float r = kStroke * cap, ink = 0.06f * cap, shadow = 0.09f * cap;
  float x = (p.size().x - total * cap) * 0.5f;
  const float y = 40.f * u + r + ink;
  for (const Letter& l : word) {
    const Vector2 origin(x, y);
    auto d = [&](Vector2 q) {
      const Vector2 local = (q - origin) / cap;
      float best = 1e9f;
      for (const Stroke& s : l.strokes) best = std::min(best, StrokeDistance(s, local, kStroke));
      return best * cap;
    };
    const Vector2 lo = origin - Vector2(r + ink + shadow + 2.f), hi = origin + Vector2(l.width * cap, cap) + Vector2(r + ink + 2.f);
    p.FillIn(lo, hi, [&](Vector2 q) { return d(q + Vector2(0.f, shadow)) - ink; }, [](Vector2) { return Color(kInk.r, kInk.g, kInk.b, 0.45f); });
    p.FillIn(lo, hi, [&](Vector2 q) { return d(q) - ink; }, [](Vector2) { return kInk; });
    // White letters with a cool shade towards their foot.
    p.FillIn(lo, hi, d, [&](Vector2 q) { return Mix(Color(0.80f, 0.88f, 1.f, 1.f), kWhite, (q.y - y) / cap + 0.2f); });
    x += (l.width + kSpacing) * cap;
  }
}

// The gate the ball rolls through: an arch of glass with a rim, like the game's plus gates.
void PaintGate(Painter& p, float u, Vector2 centre, float radius, float foot) {
  const float rim = 22.f * u, ink = 7.f * u;
  auto arch = [&](Vector2 q, float grow) {
    const float top = Arc(q, centre, radius, 0.f, kPi, rim + grow);
    const float left = Capsule(q, centre + Vector2(-radius, 0.f), Vector2(centre.x - radius, foot), rim + grow);
    const float right = Capsule(q, centre + Vector2(radius, 0.f), Vector2(centre.x + radius, foot), rim + grow);
    return std::min(top, std::min(left, right));
  };
  const Vector2 lo(centre.x - radius - rim - ink - 2.f, foot - rim - ink - 2.f);
  const Vector2 hi(centre.x + radius + rim + ink + 2.f, centre.y + radius + rim + ink + 2.f);
  // The glass: a translucent pane inside the arch.
  const float legs = (centre.y - foot) * 0.5f;
  p.FillIn(lo, hi, [&](Vector2 q) {
    const float dome = std::max(Circle(q, centre, radius), centre.y - q.y);
    return std::min(dome, Box(q, {centre.x, foot + legs}, {radius, legs}, 0.f));
  }, [&](Vector2 q) { return Color(0.55f, 0.8f, 1.f, 0.16f + 0.12f * (q.y - foot) / (centre.y + radius - foot)); });
  p.FillIn(lo, hi, [&](Vector2 q) { return arch(q, ink); }, [](Vector2) { return kInk; });
  p.FillIn(lo, hi, [&](Vector2 q) { return arch(q, 0.f); },
           [&](Vector2 q) { return Mix(Scaled(kGate, 0.8f), Mix(kGate, kWhite, 0.35f), (q.y - foot) / (centre.y + radius - foot)); });
  // A highlight along the top of the rim.
  p.FillIn(lo, hi, [&](Vector2 q) { return Arc(q, centre + Vector2(0.f, rim * 0.35f), radius, 0.25f * kPi, 0.5f * kPi, rim * 0.22f); },
           [](Vector2) { return Color(1.f, 1.f, 1.f, 0.55f); });
}

void PaintBall(Painter& p, float u, Vector2 c, float r) {
  const float ink = 7.f * u;
  const Vector2 lo = c - Vector2(r + ink + 2.f), hi = c + Vector2(r + ink + 2.f);
  // Its shadow on the ground, squashed.
  p.FillIn({c.x - r * 1.1f, c.y - r - 16.f * u}, {c.x + r * 1.1f, c.y - r + 16.f * u},
           [&](Vector2 q) { return Circle(Vector2(q.x, c.y - r + (q.y - (c.y - r)) * 5.f), c - Vector2(0.f, r), r * 0.85f); },
           [](Vector2) { return Color(kInk.r, kInk.g, kInk.b, 0.35f); });
  p.FillIn(lo, hi, [&](Vector2 q) { return Circle(q, c, r + ink); }, [](Vector2) { return kInk; });
  const Vector2 light = c + Vector2(-0.35f, 0.38f) * r;
  p.FillIn(lo, hi, [&](Vector2 q) { return Circle(q, c, r); }, [&](Vector2 q) {
    const float t = glm::length(q - light) / (r * 1.75f);
    return t < 0.45f ? Mix(Mix(kGold, kWhite, 0.5f), kGold, t / 0.45f) : Mix(kGold, Color(0.86f, 0.42f, 0.05f, 1.f), (t - 0.45f) / 0.55f);
  });
  // A band round the ball shows it turning, and a glint.
  p.FillIn(lo, hi, [&](Vector2 q) { return std::max(Arc(q, c + Vector2(r * 1.25f, -r * 0.55f), r * 1.35f, 0.62f * kPi, 0.5f * kPi, r * 0.07f), Circle(q, c, r - ink * 0.5f)); },
           [](Vector2) { return Color(1.f, 0.95f, 0.75f, 0.75f); });
  p.FillIn(lo, hi, [&](Vector2 q) { return Circle(q, light, r * 0.15f); }, [](Vector2) { return Color(1.f, 1.f, 1.f, 0.9f); });
}

// Lines behind the ball: it is rolling fast.
void PaintSpeed(Painter& p, float u, Vector2 ballCentre, float r) {
  const std::array<float, 3> heights = {0.45f, 0.f, -0.45f};
  const std::array<float, 3> lengths = {0.9f, 1.4f, 0.8f};
  for (std::size_t i = 0; i < heights.size(); ++i) {
    const float y = ballCentre.y + heights[i] * r;
    const Vector2 a(ballCentre.x - r * 1.25f - lengths[i] * r, y), b(ballCentre.x - r * 1.2f, y);
    const float w = 9.f * u;
    p.FillIn(a - Vector2(w + 2.f), b + Vector2(w + 2.f), [&](Vector2 q) { return Capsule(q, a, b, w); },
             [&](Vector2 q) { return Color(1.f, 1.f, 1.f, 0.85f * Clamp01((q.x - a.x) / (b.x - a.x) + 0.15f)); });
  }
}

}  // namespace

TexturePtr PaintSplashLogo(int width, int height) {
  Painter p(width, height);
  // One design unit in pixels; the logo keeps its proportions inside the size asked for.
  const float u = std::min(p.size().x / kLogoDesign.x, p.size().y / kLogoDesign.y);
  const Vector2 offset = (p.size() - kLogoDesign * u) * 0.5f;
  const Vector2 gate = offset + Vector2(500.f, 470.f) * u;
  const float gateRadius = 205.f * u, foot = offset.y + 300.f * u;
  const float ballRadius = 118.f * u;
  const Vector2 ball(gate.x - 20.f * u, foot + ballRadius);
  PaintGate(p, u, gate, gateRadius, foot);
  PaintSpeed(p, u, ball, ballRadius);
  PaintBall(p, u, ball, ballRadius);
  PaintWordmark(p, u);
  return p.Finish("splash/logo");
}

TexturePtr PaintSplashBackground() {
  Painter p(4, 256);
  p.Fill([](Vector2) { return -1.f; }, [&](Vector2 q) { return Mix(kSplashBottom, kSplashTop, q.y / p.size().y); });
  return p.Finish("splash/background");
}

void SplashLogo::Paint() {
  Image* image = GetComponent<Image>();
  const RectTransform* rect = GetComponent<RectTransform>();
  const Canvas* canvas = gameObject().GetComponentInParent<Canvas>();
  if (!image || !rect || !canvas) return;
  const Vector2 px = rect->size() * canvas->scaleFactor();
  const int w = std::max(1, static_cast<int>(std::lround(px.x))), h = std::max(1, static_cast<int>(std::lround(px.y)));
  if (image->sprite() && w == paintedW_ && h == paintedH_) return;
  // A texel per window pixel: sharp at any window size.
  TexturePtr logo = PaintSplashLogo(w, h);
  Resources::Add(logo->name, logo);
  image->SetSprite(std::move(logo));
  paintedW_ = w;
  paintedH_ = h;
}

}  // namespace ballgate
