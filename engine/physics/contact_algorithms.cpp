#include "engine/physics/detail/contact_algorithms.hpp"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace engine::physics_detail {

namespace {

// Faster than this (units a second, relative) a sphere can be deep in a box by the next step.
constexpr btScalar kFastSpeed = 5.f;

// One contact between a sphere (or a box) `a` and `b`, kept in a manifold of its own.
class SphereContact final : public btCollisionAlgorithm {
 public:
  enum class Kind { SphereSphere, SphereBox, BoxSphere };

  SphereContact(const btCollisionAlgorithmConstructionInfo& ci, Kind kind) : btCollisionAlgorithm(ci), kind_(kind) {}
  ~SphereContact() override { Release(); }

  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, const btDispatcherInfo&,
                        btManifoldResult*) override {
    btVector3 normal;  // from b towards a
    btVector3 onB;     // contact point on b's surface
    btScalar distance;
    if (!Contact(a, b, normal, onB, distance)) return;
    // Same life as Bullet's own: a contact starts on touching and lasts while the gap stays
    // under the breaking threshold.
    if (!manifold_) {
      if (distance > 0.f) return;
      manifold_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
      breaking_ = manifold_->getContactBreakingThreshold();
    }
    if (distance > breaking_) {
      Release();
      return;
    }
    const btTransform& ta = a->getWorldTransform();
    const btTransform& tb = b->getWorldTransform();
    const btVector3 onA = onB + normal * distance;
    if (manifold_->getNumContacts() == 0) {
      btManifoldPoint pt(ta.invXform(onA), tb.invXform(onB), normal, distance);
      pt.m_positionWorldOnA = onA;
      pt.m_positionWorldOnB = onB;
      pt.m_partId0 = a->m_partId;
      pt.m_index0 = a->m_index;
      pt.m_partId1 = b->m_partId;
      pt.m_index1 = b->m_index;
      pt.m_combinedFriction = btManifoldResult::calculateCombinedFriction(a->getCollisionObject(), b->getCollisionObject());
      pt.m_combinedRestitution =
          btManifoldResult::calculateCombinedRestitution(a->getCollisionObject(), b->getCollisionObject());
      manifold_->addManifoldPoint(pt);
      return;
    }
    // The same point moves on; its impulses stay for the solver's warm start.
    btManifoldPoint& pt = manifold_->getContactPoint(0);
    pt.m_localPointA = ta.invXform(onA);
    pt.m_localPointB = tb.invXform(onB);
    pt.m_positionWorldOnA = onA;
    pt.m_positionWorldOnB = onB;
    pt.m_normalWorldOnB = normal;
    pt.m_distance1 = distance;
    pt.m_contactPointFlags = 0;
    ++pt.m_lifeTime;
  }

  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&, btManifoldResult*) override {
    return 1.f;
  }

  void getAllContactManifolds(btManifoldArray& out) override {
    if (manifold_) out.push_back(manifold_);
  }

 private:
  void Release() {
    if (manifold_) {
      m_dispatcher->releaseManifold(manifold_);
      manifold_ = nullptr;
    }
  }

  bool Contact(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b, btVector3& normal, btVector3& onB,
               btScalar& distance) const {
    switch (kind_) {
      case Kind::SphereSphere: {
        const btScalar ra = static_cast<const btSphereShape*>(a->getCollisionShape())->getRadius();
        const btScalar rb = static_cast<const btSphereShape*>(b->getCollisionShape())->getRadius();
        const btVector3 d = a->getWorldTransform().getOrigin() - b->getWorldTransform().getOrigin();
        const btScalar len2 = d.length2();
        const btScalar reach = ra + rb + kSphereReach;
        if (!manifold_ && len2 > reach * reach) return false;
        const btScalar len = std::sqrt(len2);
        normal = len > SIMD_EPSILON ? d / len : btVector3(0, 1, 0);
        onB = b->getWorldTransform().getOrigin() + normal * rb;
        distance = len - ra - rb;
        return true;
      }
      case Kind::SphereBox:
        return SphereBox(a, b, normal, onB, distance, false);
      case Kind::BoxSphere:
        return SphereBox(b, a, normal, onB, distance, true);
    }
    return false;
  }

  // Sphere `s` against box `x`; `swapped` when the box is the pair's first object.
  bool SphereBox(const btCollisionObjectWrapper* s, const btCollisionObjectWrapper* x, btVector3& normal, btVector3& onB,
                 btScalar& distance, bool swapped) const {
    const btScalar r = static_cast<const btSphereShape*>(s->getCollisionShape())->getRadius();
    const btVector3 half = static_cast<const btBoxShape*>(x->getCollisionShape())->getHalfExtentsWithMargin();
    btVector3 nWorld, onBox;
    if (!SphereBoxContact(s->getWorldTransform().getOrigin(), r, x->getWorldTransform(), half,
                          manifold_ ? BT_LARGE_FLOAT : kSphereReach, nWorld, onBox, distance)) {
      return false;
    }
    if (distance < -0.5f * r) {
      // Deep in: a fast sphere (a shot moves 0.6 a step) got there within one step, and the
      // nearest face may be one it never crossed (a side, or the far one it is leaving by), so
      // the box would be pushed the wrong way or not at all. The contact goes on the face it
      // came in through.
      const btVector3 motion = Velocity(s) - Velocity(x);
      if (motion.length2() > kFastSpeed * kFastSpeed) {
        EntryFace(s->getWorldTransform().getOrigin(), r, x->getWorldTransform(), half, motion, nWorld, onBox, distance);
      }
    }
    if (!swapped) {
      // a = sphere, b = box: the normal points at the sphere, the point lies on the box.
      normal = nWorld;
      onB = onBox;
    } else {
      // a = box, b = sphere: the normal points at the box, the point lies on the sphere.
      normal = -nWorld;
      onB = onBox + nWorld * distance;
    }
    return true;
  }

  static btVector3 Velocity(const btCollisionObjectWrapper* w) {
    const btRigidBody* body = btRigidBody::upcast(w->getCollisionObject());
    return body ? body->getLinearVelocity() : btVector3(0, 0, 0);
  }

  Kind kind_;
  btPersistentManifold* manifold_ = nullptr;
  btScalar breaking_ = 0.f;
};

template <SphereContact::Kind K>
struct CreateFunc final : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper*,
                                                 const btCollisionObjectWrapper*) override {
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereContact));
    return new (mem) SphereContact(ci, K);
  }
};

}  // namespace

bool SphereBoxContact(const btVector3& center, btScalar radius, const btTransform& box, const btVector3& half,
                      btScalar reach, btVector3& normal, btVector3& onBox, btScalar& gap) {
  const btVector3 c = box.invXform(center);
  btVector3 q(btClamped(c.x(), -half.x(), half.x()), btClamped(c.y(), -half.y(), half.y()),
              btClamped(c.z(), -half.z(), half.z()));
  btVector3 n = c - q;
  const btScalar len2 = n.length2();
  if (len2 > (radius + reach) * (radius + reach)) return false;
  if (len2 > SIMD_EPSILON * SIMD_EPSILON) {
    const btScalar len = std::sqrt(len2);
    n /= len;
    gap = len - radius;
  } else {
    // Centre inside the box: out through the nearest face.
    int axis = 0;
    btScalar best = BT_LARGE_FLOAT, sign = 1.f;
    for (int i = 0; i < 3; ++i) {
      const btScalar up = half[i] - c[i], down = half[i] + c[i];
      if (up < best) best = up, axis = i, sign = 1.f;
      if (down < best) best = down, axis = i, sign = -1.f;
    }
    n.setZero();
    n[axis] = sign;
    q = c;
    q[axis] = sign * half[axis];
    gap = -best - radius;
  }
  normal = box.getBasis() * n;
  onBox = box * q;
  return true;
}

void EntryFace(const btVector3& center, btScalar radius, const btTransform& box, const btVector3& half,
               const btVector3& motion, btVector3& normal, btVector3& onBox, btScalar& gap) {
  const btVector3 c = box.invXform(center);
  const btVector3 v = box.getBasis().transpose() * motion;
  // Traced back along its motion, the centre leaves the box grown by the radius first through
  // the face it came in by.
  int axis = -1;
  btScalar first = BT_LARGE_FLOAT, side = 0.f;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(v[i]) < SIMD_EPSILON) continue;
    const btScalar s = v[i] > 0.f ? -1.f : 1.f;
    const btScalar back = (c[i] - s * (half[i] + radius)) / v[i];
    if (back >= 0.f && back < first) first = back, axis = i, side = s;
  }
  if (axis < 0) return;
  btVector3 n(0, 0, 0);
  n[axis] = side;
  btVector3 q(btClamped(c.x(), -half.x(), half.x()), btClamped(c.y(), -half.y(), half.y()),
              btClamped(c.z(), -half.z(), half.z()));
  q[axis] = side * half[axis];
  gap = side * c[axis] - half[axis] - radius;
  normal = box.getBasis() * n;
  onBox = box * q;
}

SphereContactFuncs::SphereContactFuncs()
    : sphereSphere(std::make_unique<CreateFunc<SphereContact::Kind::SphereSphere>>()),
      sphereBox(std::make_unique<CreateFunc<SphereContact::Kind::SphereBox>>()),
      boxSphere(std::make_unique<CreateFunc<SphereContact::Kind::BoxSphere>>()) {}

SphereContactFuncs::~SphereContactFuncs() = default;

void SphereContactFuncs::Register(btCollisionDispatcher& d) {
  d.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, sphereSphere.get());
  d.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, sphereBox.get());
  d.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, boxSphere.get());
}

int SphereContactFuncs::AlgorithmSize() { return static_cast<int>(sizeof(SphereContact)); }

}  // namespace engine::physics_detail
