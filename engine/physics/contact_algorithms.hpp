#pragma once
// Sphere contacts for Bullet's dispatcher: sphere against sphere and sphere against box, one
// contact point each, updated in place (so the solver keeps warm-starting it), and a contact
// cache taken only while the shapes touch. Crowds of balls mostly have neighbours that are near
// but not touching; those pairs then cost a distance test and nothing else.
#include <btBulletCollisionCommon.h>

#include <memory>

namespace engine::physics_detail {

struct SphereContactFuncs {
  SphereContactFuncs();
  ~SphereContactFuncs();
  void Register(btCollisionDispatcher& dispatcher);
  static int AlgorithmSize();

  std::unique_ptr<btCollisionAlgorithmCreateFunc> sphereSphere, sphereBox, boxSphere;
};

// Spheres farther apart than their radii and this have no contact: it broke well before.
inline constexpr btScalar kSphereReach = 0.05f;

}  // namespace engine::physics_detail
