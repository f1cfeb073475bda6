/*
 * Paints each HUD icon and button face into a texture of its own. A function opens a Painter of
 * the wanted size, describes its shapes as distances that are negative inside, fills them from
 * back to front and ends with Finish. Shapes are combined with arithmetic on the distances: min
 * joins two, max with a negated one cuts a hole, and subtracting or adding a length grows or
 * shrinks. Coordinates are in texels with y upwards, and most measures are fractions of the size,
 * so the icons scale with it.
 */
#include "presentation/hud_sprites.hpp"

#include "presentation/sdf_paint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

namespace ballgate::hud {

using engine::Color;
using engine::TexturePtr;
using engine::Vector2;

namespace {

using namespace paint;

constexpr Color kInk{0.10f, 0.12f, 0.22f, 1.f};  // outlines
constexpr Color kWhite{1.f, 1.f, 1.f, 1.f};

}  // namespace

// Three nested rounded boxes (outline, lip, face) and a gloss, each painted over the one before.
TexturePtr ButtonSprite(int width, int height, Color base) {
  Painter p(width, height);
  const Vector2 s = p.size(), c = s * 0.5f;
  // The radius follows the height up to 175 and then stays at 56: a button 130 high gets 41.6, one
  // 250 high gets 56.
  const float r = std::min(s.y * 0.32f, 56.f);
  const float lip = std::max(6.f, s.y * 0.08f);
  const float line = 4.f;
  p.Fill([&](Vector2 q) { return Box(q, c, c - Vector2(1.f), r); }, Scaled(base, 0.42f));
  // Taking the line's width off both the half size and the radius keeps the outline equally wide
  // around the corners.
  p.Fill([&](Vector2 q) { return Box(q, c, c - Vector2(1.f + line), r - line); }, Scaled(base, 0.68f));
  // The face is shorter than the box behind it and raised by half the lip, which leaves the lip
  // showing at the bottom only. At a height of 250 the lip is 20: the box behind spans 5 to 245
  // and the face 25 to 245.
  const Vector2 faceC(c.x, c.y + lip * 0.5f), faceHalf(c.x - 1.f - line, c.y - 1.f - line - lip * 0.5f);
  p.Fill([&](Vector2 q) { return Box(q, faceC, faceHalf, r - line); },
         [&](Vector2 q) { return Mix(Scaled(base, 0.92f), Scaled(base, 1.14f), q.y / s.y); });
  // The gloss: a lighter band over the top of the face.
  const float gh = faceHalf.y * 0.42f;
  // The band's top stays one line width below the face's top. At a height of 250 its half height
  // is 46.2 and its centre 194.8, so it ends at 241.
  const Vector2 glossC(c.x, faceC.y + faceHalf.y - gh - line);
  p.Fill([&](Vector2 q) { return Box(q, glossC, Vector2(faceHalf.x - r * 0.45f, gh), std::min(gh, r * 0.6f)); },
         Color(1, 1, 1, 0.2f));
  return p.Finish("button");
}

TexturePtr GemSprite(int size) {
  Painter p(size, size);
  const float s = p.size().x;
  // Maps fractions of the sprite to texels, so the points below hold for any size.
  auto P = [s](float x, float y) { return Vector2(x * s, y * s); };
  // The corners run counterclockwise with y upwards, as in the other point lists of these sprites;
  // keep that winding when editing them.
  const std::array<Vector2, 5> outline = {P(0.5f, 0.06f), P(0.96f, 0.60f), P(0.76f, 0.86f), P(0.24f, 0.86f), P(0.04f, 0.60f)};
  // Grown by 3.5% of the size, 5.6 texels at 160, which leaves an ink border around the facets
  // painted on top.
  p.Fill([&](Vector2 q) { return Convex(q, outline) - s * 0.035f; }, kInk);
  // Facets: three on the crown, three on the pavilion, lit from the top left.
  const float g = 0.60f;  // girdle
  const std::array<Vector2, 4> crownL = {P(0.08f, g), P(0.34f, g), P(0.36f, 0.82f), P(0.26f, 0.82f)};
  const std::array<Vector2, 4> crownM = {P(0.34f, g), P(0.66f, g), P(0.64f, 0.82f), P(0.36f, 0.82f)};
  const std::array<Vector2, 4> crownR = {P(0.66f, g), P(0.92f, g), P(0.74f, 0.82f), P(0.64f, 0.82f)};
  // The lower facets stop 0.02 below the girdle, so a line of ink about 3 texels wide at size 160
  // separates them from the crown.
  const std::array<Vector2, 3> pavL = {P(0.08f, g - 0.02f), P(0.5f, 0.11f), P(0.34f, g - 0.02f)};
  const std::array<Vector2, 3> pavM = {P(0.34f, g - 0.02f), P(0.5f, 0.11f), P(0.66f, g - 0.02f)};
  const std::array<Vector2, 3> pavR = {P(0.66f, g - 0.02f), P(0.5f, 0.11f), P(0.92f, g - 0.02f)};
  p.Fill([&](Vector2 q) { return Convex(q, crownL); }, Color(0.62f, 0.96f, 1.f, 1));
  p.Fill([&](Vector2 q) { return Convex(q, crownM); }, Color(0.36f, 0.86f, 1.f, 1));
  p.Fill([&](Vector2 q) { return Convex(q, crownR); }, Color(0.20f, 0.64f, 0.98f, 1));
  p.Fill([&](Vector2 q) { return Convex(q, pavL); }, Color(0.26f, 0.74f, 1.f, 1));
  p.Fill([&](Vector2 q) { return Convex(q, pavM); }, Color(0.14f, 0.52f, 0.92f, 1));
  p.Fill([&](Vector2 q) { return Convex(q, pavR); }, Color(0.08f, 0.36f, 0.78f, 1));
  // A sparkle on the top-left facet.
  const Vector2 sp = P(0.27f, 0.74f);
  // Two thin crossing strokes joined into a plus.
  p.Fill([&](Vector2 q) { return std::min(Capsule(q, sp - P(0.07f, 0), sp + P(0.07f, 0), s * 0.012f),
                                          Capsule(q, sp - P(0, 0.07f), sp + P(0, 0.07f), s * 0.012f)); },
         kWhite);
  return p.Finish("gem");
}

TexturePtr BallSprite(int size, Color base) {
  Painter p(size, size);
  const float s = p.size().x;
  const Vector2 c(s * 0.5f);
  const float r = s * 0.46f;
  p.Fill([&](Vector2 q) { return Circle(q, c, r); }, Scaled(base, 0.45f));
  const Vector2 hl = c + Vector2(-0.32f, 0.34f) * r;
  // Slightly smaller than the disc beneath, whose darker colour remains as a rim.
  p.Fill([&](Vector2 q) { return Circle(q, c, r - s * 0.035f); },
         [&](Vector2 q) {
           const float t = glm::length(q - hl) / (r * 1.7f);
           // The shade runs from a whitened base at the highlight through the plain base at t 0.5
           // to a darker one. The ball's centre has t of about 0.27, and the far edge about 0.82,
           // so the darkest shade is not quite reached.
           return t < 0.5f ? Mix(Mix(base, kWhite, 0.55f), base, t / 0.5f) : Mix(base, Scaled(base, 0.62f), (t - 0.5f) / 0.5f);
         });
  p.Fill([&](Vector2 q) { return Circle(q, hl, r * 0.16f); }, Color(1, 1, 1, 0.85f));
  return p.Finish("ball");
}

TexturePtr ReticleSprite(int size) {
  Painter p(size, size);
  const float s = p.size().x;
  const Vector2 c(s * 0.5f);
  // One shape serves both the outline and the mark; grow widens it by that many texels.
  auto shape = [&](Vector2 q, float grow) {
    // The absolute value turns the disc into a ring of radius 0.34, reaching 0.035 of the size to
    // either side.
    float d = std::abs(Circle(q, c, s * 0.34f)) - s * 0.035f;
    for (int i = 0; i < 4; ++i) {
      const Vector2 dir = Rotate({1, 0}, kPi * 0.5f * static_cast<float>(i));
      d = std::min(d, Capsule(q, c + dir * (s * 0.22f), c + dir * (s * 0.46f), s * 0.03f));
    }
    d = std::min(d, Circle(q, c, s * 0.045f));
    return d - grow;
  };
  // The dark, wider copy goes first and shows as an outline, which keeps its darkness when the
  // Image colour tints the white.
  p.Fill([&](Vector2 q) { return shape(q, s * 0.025f); }, Color(0, 0, 0, 0.55f));
  p.Fill([&](Vector2 q) { return shape(q, 0.f); }, kWhite);
  return p.Finish("reticle");
}

TexturePtr GearSprite(int size) {
  Painter p(size, size);
  const float s = p.size().x;
  const Vector2 c(s * 0.5f);
  p.Fill(
      [&](Vector2 q) {
        float d = Circle(q, c, s * 0.30f);
        for (int i = 0; i < 8; ++i) {
          // Turning the sample point backwards is the same as turning the tooth forwards, so one
          // box on the x axis serves all eight teeth, 45 degrees apart.
          const Vector2 local = Rotate(q - c, -kPi * 0.25f * static_cast<float>(i));
          d = std::min(d, Box(local, {s * 0.34f, 0.f}, {s * 0.10f, s * 0.075f}, s * 0.025f));
        }
        // Cuts the hole in the middle, after the teeth have been joined to the disc.
        return std::max(d, -Circle(q, c, s * 0.13f));
      },
      kWhite);
  return p.Finish("gear");
}

TexturePtr HandSprite(int width, int height) {
  Painter p(width, height);
  const Vector2 s = p.size();
  auto P = [s](float x, float y) { return Vector2(x * s.x, y * s.y); };
  // Round parts take their radius from the width alone, so they stay round when width and height
  // differ.
  const float u = s.x;
  auto hand = [&](Vector2 q) {
    // The end point lies one radius below 0.97 of the height, so the rounded tip reaches exactly
    // 0.97. The HUD uses (0.42, 0.97) as the hand's pivot, so the two must change together.
    float d = Capsule(q, P(0.42f, 0.52f), P(0.42f, 0.97f) - Vector2(0, u * 0.10f), u * 0.10f);  // index finger
    d = std::min(d, Box(q, P(0.56f, 0.34f), Vector2(u * 0.26f, s.y * 0.17f), u * 0.12f));       // palm
    for (int i = 0; i < 3; ++i) {                                                                // folded fingers
      const float x = 0.58f + 0.13f * static_cast<float>(i);
      d = std::min(d, Capsule(q, P(x, 0.44f), P(x, 0.52f - 0.02f * static_cast<float>(i)), u * 0.075f));
    }
    d = std::min(d, Capsule(q, P(0.36f, 0.30f), P(0.20f, 0.46f), u * 0.075f));  // thumb
    return d;
  };
  // The ink goes beneath the hand; the cuff is painted last and covers the wrist.
  p.Fill([&](Vector2 q) { return hand(q) - u * 0.035f; }, kInk);
  p.Fill(hand, [&](Vector2 q) { return Mix(Color(0.86f, 0.88f, 0.93f, 1), kWhite, q.y / s.y); });
  // The cuff.
  p.Fill([&](Vector2 q) { return Box(q, P(0.58f, 0.09f), Vector2(u * 0.27f, s.y * 0.075f), u * 0.04f); },
         Color(0.25f, 0.55f, 0.95f, 1));
  return p.Finish("hand");
}

TexturePtr ToggleSprite(int width, int height, bool on) {
  Painter p(width, height);
  const Vector2 s = p.size(), c = s * 0.5f;
  // A radius of half the height, less the margin of 1, makes the track's ends round.
  const float r = c.y - 1.f;
  const Color track = on ? Color(0.24f, 0.78f, 0.38f, 1) : Color(0.62f, 0.65f, 0.70f, 1);
  p.Fill([&](Vector2 q) { return Box(q, c, c - Vector2(1.f), r); }, Scaled(track, 0.75f));
  p.Fill([&](Vector2 q) { return Box(q, c, c - Vector2(5.f), r - 4.f); }, track);
  // The knob's centre lies half the height from one end: at 190 by 96 that is x 48 when off and
  // 142 when on.
  const Vector2 knob(on ? s.x - c.y : c.y, c.y);
  // A shadow 3 texels lower and one texel larger than the knob, painted first so that only its
  // edge shows.
  p.Fill([&](Vector2 q) { return Circle(q, knob - Vector2(0, 3), r - 8.f); }, Color(0, 0, 0, 0.25f));
  p.Fill([&](Vector2 q) { return Circle(q, knob, r - 9.f); }, kWhite);
  return p.Finish(on ? "toggle_on" : "toggle_off");
}

TexturePtr ArrowDownSprite(int width, int height) {
  Painter p(width, height);
  const Vector2 s = p.size();
  const std::array<Vector2, 3> tri = {Vector2(s.x * 0.5f, s.y * 0.06f), Vector2(s.x * 0.94f, s.y * 0.94f),
                                      Vector2(s.x * 0.06f, s.y * 0.94f)};
  p.Fill([&](Vector2 q) { return Convex(q, tri); }, kInk);
  // Adding to the distance shrinks the triangle; at a width of 74 this leaves about 6 texels of
  // ink around it.
  p.Fill([&](Vector2 q) { return Convex(q, tri) + s.x * 0.08f; }, kWhite);
  return p.Finish("arrow");
}

TexturePtr CameraSprite(int size) {
  Painter p(size, size);
  const float s = p.size().x;
  const std::array<Vector2, 3> lens = {Vector2(s * 0.62f, s * 0.5f), Vector2(s * 0.96f, s * 0.24f), Vector2(s * 0.96f, s * 0.76f)};
  p.Fill(
      [&](Vector2 q) {
        // The lens starts at 0.62 of the size and the body ends at 0.66, so they overlap and read
        // as one shape.
        return std::min(Box(q, {s * 0.36f, s * 0.5f}, {s * 0.30f, s * 0.24f}, s * 0.08f), Convex(q, lens) - s * 0.02f);
      },
      kWhite);
  return p.Finish("camera");
}

TexturePtr PlaySprite(int size) {
  Painter p(size, size);
  const float s = p.size().x;
  const std::array<Vector2, 3> tri = {Vector2(s * 0.30f, s * 0.18f), Vector2(s * 0.86f, s * 0.5f), Vector2(s * 0.30f, s * 0.82f)};
  p.Fill([&](Vector2 q) { return Convex(q, tri) - s * 0.03f; }, kWhite);
  return p.Finish("play");
}

TexturePtr RetrySprite(int size) {
  Painter p(size, size);
  const float s = p.size().x;
  const Vector2 c(s * 0.5f);
  // From 27 to 99 degrees, counterclockwise from the right.
  const float gapFrom = 0.15f * kPi, gapTo = 0.55f * kPi;  // the opening at the top right
  auto arc = [&](Vector2 q) {
    const float a = std::atan2(q.y - c.y, q.x - c.x);
    const float ring = std::abs(Circle(q, c, s * 0.30f)) - s * 0.065f;
    // atan2 jumps at 180 degrees, well away from the opening, so one plain range test is enough.
    // Inside the opening the distance is taken to the nearer end of the arc, which gives the
    // stroke round ends.
    if (a > gapFrom && a < gapTo) {
      const Vector2 e0 = c + Rotate({s * 0.30f, 0}, gapFrom), e1 = c + Rotate({s * 0.30f, 0}, gapTo);
      return std::min(glm::length(q - e0), glm::length(q - e1)) - s * 0.065f;
    }
    return ring;
  };
  // The arrowhead sits on the lower end of the opening, at 27 degrees, and points up into it.
  const Vector2 tip = c + Rotate({s * 0.30f, 0}, gapFrom);
  const std::array<Vector2, 3> head = {tip + Vector2(-s * 0.19f, s * 0.02f), tip + Vector2(s * 0.17f, s * 0.04f),
                                       tip + Vector2(s * 0.0f, s * 0.22f)};
  p.Fill([&](Vector2 q) { return std::min(arc(q), Convex(q, head)); }, kWhite);
  return p.Finish("retry");
}

TexturePtr SwipeSprite(int width, int height) {
  Painter p(width, height);
  const Vector2 s = p.size();
  // At 640 by 70 the line's half thickness is 7.7 and head is 35. The line's rounded end starts at
  // 27.3, inside the arrowhead's base at 38.5, so no gap shows.
  const float y = s.y * 0.5f, r = s.y * 0.11f, head = s.y * 0.5f;
  const std::array<Vector2, 3> left = {Vector2(0.f, y), Vector2(head * 1.1f, y - head * 0.9f), Vector2(head * 1.1f, y + head * 0.9f)};
  const std::array<Vector2, 3> right = {Vector2(s.x, y), Vector2(s.x - head * 1.1f, y + head * 0.9f),
                                        Vector2(s.x - head * 1.1f, y - head * 0.9f)};
  p.Fill(
      [&](Vector2 q) {
        // The arrowheads touch the sprite's edges, so they are shrunk by one texel to leave room
        // for their soft outline.
        return std::min({Capsule(q, {head, y}, {s.x - head, y}, r), Convex(q, left) + 1.f, Convex(q, right) + 1.f});
      },
      kWhite);
  return p.Finish("swipe");
}

}  // namespace ballgate::hud
