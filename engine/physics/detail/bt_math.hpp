#pragma once
// Internal to the physics layer: our maths types to Bullet's and back, and the world size of a
// collider's shape (one rule for the simulated shape, its bounds and the queries).
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btVector3.h>

#include <algorithm>
#include <cmath>

#include "engine/core/math.hpp"

namespace engine::physics_detail {

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

// A sphere stays a sphere: its radius grows with the largest axis of the scale.
inline float WorldRadius(float radius, Vector3 lossyScale) {
  return radius * std::max({std::fabs(lossyScale.x), std::fabs(lossyScale.y), std::fabs(lossyScale.z)});
}
inline Vector3 WorldHalfExtents(Vector3 size, Vector3 lossyScale) { return glm::abs(size) * 0.5f * glm::abs(lossyScale); }

}  // namespace engine::physics_detail
