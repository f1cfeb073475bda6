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

// A sphere against a box (its pose and half extents): the normal from the box towards the
// sphere, the box's point nearest to the sphere and the gap between the surfaces (negative
// when they overlap). False when the gap exceeds `reach`.
bool SphereBoxContact(const btVector3& center, btScalar radius, const btTransform& box, const btVector3& half,
                      btScalar reach, btVector3& normal, btVector3& onBox, btScalar& gap);
// A sphere deep in a box that it entered moving by `motion` (relative to the box): the same
// contact on the face it came in through, the one the motion crossed last.
void EntryFace(const btVector3& center, btScalar radius, const btTransform& box, const btVector3& half,
               const btVector3& motion, btVector3& normal, btVector3& onBox, btScalar& gap);

}  // namespace engine::physics_detail
