#pragma once
// Static facade on the current engine's physics world, and the physics layer's headers.
#include <span>

#include "engine/core/math.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"

namespace engine {

class Physics {
 public:
  static constexpr int kAllLayers = -1;

  // A scene setting; the track's gravity leans towards +Z.
  static Vector3 gravity();
  static void SetGravity(Vector3 g);
  // Layers 0..31; takes effect at the next step.
  static void IgnoreLayerCollision(int a, int b, bool ignore = true);
  static bool GetIgnoreLayerCollision(int a, int b);
  // Every enabled collider on an active object, triggers included, whose shape overlaps the box,
  // in the order the colliders were made. The span lives until the next query.
  static std::span<Collider* const> OverlapBox(Vector3 center, Vector3 halfExtents,
                                               Quaternion rotation = QuaternionIdentity(),
                                               int layerMask = kAllLayers);
  static std::span<Collider* const> OverlapSphere(Vector3 center, float radius, int layerMask = kAllLayers);
};

}  // namespace engine
