/*
 * Tests spheres and oriented boxes for overlap, finds their nearest point to a given one and
 * computes their axis-aligned bounds. Overlaps picks the test by the two shape types, and a sphere
 * against a box shares its nearest-point code with ClosestPoint. Surfaces that just touch count as
 * overlapping.
 */
#include "engine/physics/detail/geometry.hpp"

#include <cmath>

namespace engine {

bool Bounds::Contains(Vector3 p) const {
  Vector3 d = glm::abs(p - center);
  return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  Vector3 d = glm::abs(o.center - center);
  Vector3 e = extents + o.extents;
  return d.x <= e.x && d.y <= e.y && d.z <= e.z;
}

}  // namespace engine

namespace engine::physics_detail {

namespace {

// Clamps the offset's projection on each axis to the half extent, which needs unit, mutually
// perpendicular axes. With half extent 2, a projection of 5 contributes 2 and one of 1 stays 1, so
// an inside point comes back as itself, up to rounding.
Vector3 ClosestOnBox(const ShapeInstance& b, Vector3 p) {
  Vector3 d = p - b.center;
  Vector3 q = b.center;
  for (int i = 0; i < 3; ++i) {
    float t = glm::dot(d, b.axes[i]);
    q += b.axes[i] * Clamp(t, -b.half[i], b.half[i]);
  }
  return q;
}

bool SphereBox(const ShapeInstance& s, const ShapeInstance& b) {
  Vector3 q = ClosestOnBox(b, s.center);
  Vector3 d = q - s.center;
  return glm::dot(d, d) <= s.radius * s.radius;
}

// Separating-axis test over the 15 candidate axes of two oriented boxes.
bool BoxBox(const ShapeInstance& a, const ShapeInstance& b) {
  constexpr float kEps = 1e-6f;
  glm::mat3 r, absR;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = glm::dot(a.axes[i], b.axes[j]);
      // Parallel edges give a cross product near zero, where rounding alone could show a gap. The
      // small addition widens the projected radii so that such an axis does not separate the
      // boxes.
      absR[i][j] = std::fabs(r[i][j]) + kEps;
    }
  }
  Vector3 d = b.center - a.center;
  Vector3 t(glm::dot(d, a.axes[0]), glm::dot(d, a.axes[1]), glm::dot(d, a.axes[2]));
  const Vector3& ea = a.half;
  const Vector3& eb = b.half;
  for (int i = 0; i < 3; ++i) {
    float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
    if (std::fabs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
    float tb = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::fabs(tb) > ra + eb[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // The axis is a's axis i crossed with b's axis j, left unnormalised because the distance and
      // both radii scale alike.
      float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
      float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
      float tl = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      if (std::fabs(tl) > ra + rb) return false;
    }
  }
  return true;
}

}  // namespace

bool Overlaps(const ShapeInstance& a, const ShapeInstance& b) {
  if (a.type == ShapeType::Sphere && b.type == ShapeType::Sphere) {
    Vector3 d = a.center - b.center;
    float r = a.radius + b.radius;
    return glm::dot(d, d) <= r * r;
  }
  if (a.type == ShapeType::Sphere) return SphereBox(a, b);
  if (b.type == ShapeType::Sphere) return SphereBox(b, a);
  return BoxBox(a, b);
}

Vector3 ClosestPoint(const ShapeInstance& s, Vector3 p) {
  if (s.type == ShapeType::Box) return ClosestOnBox(s, p);
  Vector3 d = p - s.center;
  float len = glm::length(d);
  // Catches a point at the centre too, so the division below never sees a zero length.
  if (len <= s.radius) return p;
  return s.center + d * (s.radius / len);
}

Bounds BoundsOf(const ShapeInstance& s) {
  if (s.type == ShapeType::Sphere) return {s.center, Vector3(s.radius)};
  Vector3 e(0.f);
  // A box with half extents 1 turned 45 degrees about z reaches 0.707 + 0.707 = 1.414 along x.
  for (int i = 0; i < 3; ++i) e += glm::abs(s.axes[i]) * s.half[i];
  return {s.center, e};
}

bool IsFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(Quaternion q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace engine::physics_detail
