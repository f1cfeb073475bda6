#pragma once
// Exact overlap tests and closest points for the collider shapes, in world space. Used by
// triggers, overlap queries and explosions; Bullet's own narrow phase drives the contacts.
#include "engine/core/math.hpp"
#include "engine/physics/collider.hpp"

namespace engine::physics_detail {

struct ShapeInstance {
  ShapeType type = ShapeType::Sphere;
  Vector3 center{0.f};
  glm::mat3 axes{1.f};  // columns: the box's local axes in world space
  Vector3 half{0.f};    // box half extents
  float radius = 0.f;   // sphere radius
};

bool Overlaps(const ShapeInstance& a, const ShapeInstance& b);
// `p` itself when it lies inside.
Vector3 ClosestPoint(const ShapeInstance& s, Vector3 p);
Bounds BoundsOf(const ShapeInstance& s);
bool IsFinite(Vector3 v);
bool IsFinite(Quaternion q);

}  // namespace engine::physics_detail
