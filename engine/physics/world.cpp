#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/world_impl.hpp"

namespace engine::physics_detail {

namespace {

// Rejects pairs before they exist: same rule as the near callback.
struct Filter final : btOverlapFilterCallback {
  explicit Filter(const World& w) : world(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    return world.ForBullet(World::ProxyOf(static_cast<btCollisionObject*>(a->m_clientObject)),
                           World::ProxyOf(static_cast<btCollisionObject*>(b->m_clientObject)));
  }
  const World& world;
};

}  // namespace

// Routes every broadphase pair: pairs the rules no longer allow drop their contacts, trigger
// pairs are only noted (their overlap is tested exactly after the step), the rest go to Bullet.
class Dispatcher final : public btCollisionDispatcher {
 public:
  Dispatcher(btCollisionConfiguration* config, World& w, int manifolds) : btCollisionDispatcher(config), world(w) {
    setNearCallback(&Near);
    m_manifoldsPtr.reserve(manifolds);
  }
  static void Near(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    World& w = static_cast<Dispatcher&>(d).world;
    const Proxy& a = World::ProxyOf(static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject));
    const Proxy& b = World::ProxyOf(static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject));
    if (!w.ForBullet(a, b)) {
      if (pair.m_algorithm) w.broadphase->getOverlappingPairCache()->cleanOverlappingPair(pair, &d);
      return;
    }
    if (a.trigger() || b.trigger()) {
      w.triggerCandidates.emplace_back(&a, &b);
      return;
    }
    // A ball against a static collider: the ball grid makes and solves the contact.
    if ((a.ball && b.kind == ProxyKind::Static) || (b.ball && a.kind == ProxyKind::Static)) {
      if (pair.m_algorithm) w.broadphase->getOverlappingPairCache()->cleanOverlappingPair(pair, &d);
      const Proxy& ball = a.ball ? a : b;
      const Proxy& wall = a.ball ? b : a;
      const ColliderRec& c = *w.colliders[static_cast<std::size_t>(wall.slot)];
      w.balls.AddWall(ball.ballIndex, {c.object.get(), c.id, wall.slot, c.friction, c.bounciness});
      return;
    }
    // Most pairs in a crowd of balls are neighbours that do not touch: a distance test is enough.
    // Past this reach a contact has broken, so the pair's algorithm (and its cache) goes too.
    if (a.sphereRadius > 0.f && b.sphereRadius > 0.f) {
      const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
      const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
      const btScalar reach = a.sphereRadius + b.sphereRadius + kSphereReach;
      if ((o0->getWorldTransform().getOrigin() - o1->getWorldTransform().getOrigin()).length2() > reach * reach) {
        if (pair.m_algorithm) w.broadphase->getOverlappingPairCache()->cleanOverlappingPair(pair, &d);
        return;
      }
    }
    defaultNearCallback(pair, d, info);
  }
  World& world;
};

// Bullet's sweep and prune keeps bounds as quantised edges and adds a pair only when edges
// cross. A pair the filter refused while it formed (one side hidden, say) that overlaps in edges
// but not in exact bounds would never form again, and a ball shown just above the road would
// fall through it. Refreshing therefore asks the edges.
class SweepAndPrune final : public btAxisSweep3 {
 public:
  using btAxisSweep3::btAxisSweep3;
  template <class F>
  void ForEachOverlap(const btBroadphaseProxy* proxy, F&& f) {
    const auto* self = static_cast<const Handle*>(proxy);
    for (unsigned i = 1; i < m_numHandles * 2u + 1u; ++i) {
      if (!m_pEdges[0][i].IsMax()) continue;
      Handle* other = getHandle(m_pEdges[0][i].m_handle);
      if (other == self) continue;
      bool overlap = true;
      for (int axis = 0; axis < 3 && overlap; ++axis) {
        overlap = self->m_maxEdges[axis] >= other->m_minEdges[axis] && other->m_maxEdges[axis] >= self->m_minEdges[axis];
      }
      if (overlap) f(other);
    }
  }
};

// Bullet's solver sizes its scratch arrays to the exact need, so a slowly growing crowd would
// allocate on many steps; this grows them geometrically ahead of each solve instead.
class Solver final : public btSequentialImpulseConstraintSolver {
 public:
  int bodiesHint = 0;  // moving bodies in the world: a crowd's contacts stay under four each
  btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                      btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                      btIDebugDraw* debug, btDispatcher* dispatcher) override {
    // Sized for every contact of the step, not just this island's, so islands merging later
    // find the room already there.
    int contacts = 0;
    const int all = dispatcher->getNumManifolds();
    for (int i = 0; i < all; ++i) contacts += dispatcher->getManifoldByIndexInternal(i)->getNumContacts();
    contacts = std::max({contacts, numManifolds, 4 * bodiesHint});
    Reserve(m_tmpSolverBodyPool, std::max(numBodies, bodiesHint) + 1);
    Reserve(m_tmpSolverContactConstraintPool, contacts);
    Reserve(m_orderTmpConstraintPool, contacts);
    Reserve(m_tmpSolverContactFrictionConstraintPool, contacts * 2);
    Reserve(m_orderFrictionConstraintPool, contacts * 2);
    Reserve(m_tmpConstraintSizesPool, numConstraints);
    return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                                           numConstraints, info, debug, dispatcher);
  }

  // The ball grid's rows join Bullet's: made after Bullet's, solved after Bullet's in every
  // iteration, on the same solver bodies.
  BallContacts* balls = nullptr;

 protected:
  btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                        int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                        const btContactSolverInfo& info, btIDebugDraw* debug) override {
    const btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debug);
    if (balls && balls->pending() && numBodies > 0) {
      balls->SetupRows(&m_tmpSolverBodyPool[0], m_tmpSolverBodyPool.size(), info);
    }
    return r;
  }
  btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                const btContactSolverInfo& info, btIDebugDraw* debug) override {
    btScalar residual = btSequentialImpulseConstraintSolver::solveSingleIteration(
        iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debug);
    // Bullet stops early once its residual is zero: the balls' rows count too.
    if (balls && balls->solving() && iteration < info.m_numIterations) {
      residual = std::max(residual, balls->SolveRows(&m_tmpSolverBodyPool[0]));
    }
    return residual;
  }
  btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override {
    if (balls && balls->solving()) balls->FinishRows();
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
  }

 private:
  template <class Array>
  static void Reserve(Array& a, int n) {
    if (n > a.capacity()) a.reserve(std::max(n + n / 2, a.capacity() * 2));
  }
};

// Bullet's world with two changes: ball pairs outside its pair cache still join simulation
// islands (so a crowd sleeps and wakes as a whole), and without swept bounds no motion is
// predicted ahead of the step (Bullet integrates again after solving).
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  DynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
                const BallContacts& balls)
      : btDiscreteDynamicsWorld(d, b, s, c), balls_(balls) {}

 protected:
  void calculateSimulationIslands() override {
    btSimulationIslandManager& islands = *getSimulationIslandManager();
    islands.updateActivationState(getCollisionWorld(), getCollisionWorld()->getDispatcher());
    btUnionFind& unions = islands.getUnionFind();
    const auto balls = balls_.balls();
    for (const auto& [i, j] : balls_.neighbours()) {
      const btCollisionObject* a = balls[static_cast<std::size_t>(i)].body;
      const btCollisionObject* b = balls[static_cast<std::size_t>(j)].body;
      if (a->mergesSimulationIslands() && b->mergesSimulationIslands()) unions.unite(a->getIslandTag(), b->getIslandTag());
    }
    auto join = [&](const btCollisionObject* a, const btCollisionObject* b) {
      if (a && b && !a->isStaticOrKinematicObject() && !b->isStaticOrKinematicObject()) {
        unions.unite(a->getIslandTag(), b->getIslandTag());
      }
    };
    for (int i = 0; i < m_predictiveManifolds.size(); ++i) join(m_predictiveManifolds[i]->getBody0(), m_predictiveManifolds[i]->getBody1());
    for (int i = 0; i < m_constraints.size(); ++i) {
      if (m_constraints[i]->isEnabled()) join(&m_constraints[i]->getRigidBodyA(), &m_constraints[i]->getRigidBodyB());
    }
    islands.storeIslandActivationState(getCollisionWorld());
  }

  void predictUnconstraintMotion(btScalar dt) override {
    if (getDispatchInfo().m_useContinuous) {
      btDiscreteDynamicsWorld::predictUnconstraintMotion(dt);
      return;
    }
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (!body->isStaticOrKinematicObject() && (body->getLinearDamping() > 0 || body->getAngularDamping() > 0)) {
        body->applyDamping(dt);
      }
    }
  }

 private:
  const BallContacts& balls_;
};

// Bullet's pair cache doubles its tables as pairs appear. Balls leave it few pairs, so a scene's
// first crowd of boxes would grow it in play: it is grown once here, by adding and removing
// stand-in pairs (before the filter, which would ask their objects).
namespace {
void PresizePairs(btOverlappingPairCache& cache, int pairs) {
  int proxies = 2;
  while (proxies * (proxies - 1) / 2 < pairs) ++proxies;
  std::vector<btBroadphaseProxy> stand(static_cast<std::size_t>(proxies));
  for (int i = 0; i < proxies; ++i) {
    stand[static_cast<std::size_t>(i)].m_uniqueId = i;
    stand[static_cast<std::size_t>(i)].m_collisionFilterGroup = stand[static_cast<std::size_t>(i)].m_collisionFilterMask = -1;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0, made = 0; i < proxies && made < pairs; ++i) {
      for (int j = i + 1; j < proxies && made < pairs; ++j, ++made) {
        btBroadphaseProxy* a = &stand[static_cast<std::size_t>(i)];
        btBroadphaseProxy* b = &stand[static_cast<std::size_t>(j)];
        if (pass == 0) {
          cache.addOverlappingPair(a, b);
        } else {
          cache.removeOverlappingPair(a, b, nullptr);
        }
      }
    }
  }
}
}  // namespace

// --- World ------------------------------------------------------------------------------------

World::World(PhysicsWorld& o, const PhysicsSettings& s) : owner(o), settings(s) {
  // Bullet's allocations count with ours, so "allocates nothing" covers Bullet too.
  btAlignedAllocSetCustom(&CountingMalloc, &CountingFree);
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = std::max(64, s.manifoldPool);
  info.m_defaultMaxCollisionAlgorithmPoolSize = std::max(64, s.algorithmPool);
  info.m_customCollisionAlgorithmMaxElementSize = SphereContactFuncs::AlgorithmSize();
  config = std::make_unique<btDefaultCollisionConfiguration>(info);
  dispatcher = std::make_unique<Dispatcher>(config.get(), *this, info.m_defaultMaxPersistentManifoldPoolSize);
  if (s.sphereContacts == SphereContacts::OnePoint) {
    sphereContacts = std::make_unique<SphereContactFuncs>();
    sphereContacts->Register(*dispatcher);
  } else if (s.sphereContacts == SphereContacts::BulletSphereBox) {
    sphereBox = std::make_unique<btSphereBoxCollisionAlgorithm::CreateFunc>();
    boxSphere = std::make_unique<btSphereBoxCollisionAlgorithm::CreateFunc>();
    boxSphere->m_swapped = true;
    dispatcher->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, sphereBox.get());
    dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, boxSphere.get());
  }
  if (s.broadphase == BroadphaseKind::SweepAndPrune) {
    const int handles = std::clamp(s.maxObjects, 16, 65000);
    auto sap = std::make_unique<SweepAndPrune>(ToBt(s.worldMin), ToBt(s.worldMax), static_cast<unsigned short>(handles),
                                               nullptr, true);
    sweep = sap.get();
    broadphase = std::move(sap);
  } else {
    broadphase = std::make_unique<btDbvtBroadphase>();
  }
  PresizePairs(*broadphase->getOverlappingPairCache(), std::max(64, s.algorithmPool));
  filter = std::make_unique<Filter>(*this);
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
  solver = std::make_unique<Solver>();
  ballGrid = s.ballGrid && s.sphereContacts == SphereContacts::OnePoint && !s.splitIslands;
  if (ballGrid) static_cast<Solver&>(*solver).balls = &balls;
  dynamics = std::make_unique<DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get(), balls);
  dynamics->setForceUpdateAllAabbs(false);
  dynamics->getDispatchInfo().m_useContinuous = s.sweptBounds;
  dynamics->getSimulationIslandManager()->setSplitIslands(s.splitIslands);
  dynamics->setGravity(ToBt(gravity));
  btContactSolverInfo& si = dynamics->getSolverInfo();
  si.m_numIterations = std::max(1, s.solverIterations);
  si.m_splitImpulse = s.splitImpulse ? 1 : 0;
  layerMasks.fill(0xFFFFFFFFu);
  triggerCandidates.reserve(1024);
  contacts.reserve(256);
  queryResults.reserve(256);
  querySort.reserve(256);
  queryCandidates.reserve(256);
  scratchA.reserve(64);
  scratchB.reserve(64);
}

World::~World() {
  for (auto& c : colliders) {
    if (c) {
      c->collider->world_ = nullptr;
      c->collider->slot_ = -1;
    }
  }
  for (auto& b : bodies) {
    if (b) {
      b->rb->world_ = nullptr;
      b->rb->slot_ = -1;
    }
  }
  contacts.clear();
  // The Bullet world lets go of its objects before they are freed.
  dynamics.reset();
}

namespace {
// A free slot of a record table, reused first so the tables stay dense.
template <class Rec>
int TakeSlot(std::vector<std::unique_ptr<Rec>>& table, std::vector<int>& free) {
  if (free.empty()) {
    table.emplace_back();
    return static_cast<int>(table.size()) - 1;
  }
  const int slot = free.back();
  free.pop_back();
  return slot;
}
}  // namespace

int World::RegisterCollider(Collider* c) {
  const int slot = TakeSlot(colliders, freeColliders);
  auto rec = std::make_unique<ColliderRec>();
  rec->collider = c;
  rec->id = nextColliderId++;
  rec->proxy.slot = slot;
  if (c->shapeType() == ShapeType::Sphere) {
    rec->shape = std::make_unique<btSphereShape>(0.5f);
  } else {
    rec->shape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
  }
  colliders[static_cast<std::size_t>(slot)] = std::move(rec);
  topologyDirty = true;
  return slot;
}

void World::UnregisterCollider(int slot) {
  ColliderRec* c = collider(slot);
  if (!c) return;
  if (c->object && c->inWorld) dynamics->removeCollisionObject(c->object.get());
  // A body may be using this shape: take it away now, before the shape goes.
  if (BodyRec* b = body(c->body)) {
    btCollisionShape* shape = b->body->getCollisionShape();
    if (shape == c->shape.get() || (b->compound && shape == b->compound.get())) {
      if (b->compound) {
        while (b->compound->getNumChildShapes() > 0) b->compound->removeChildShapeByIndex(b->compound->getNumChildShapes() - 1);
      }
      b->body->setCollisionShape(b->empty.get());
      if (b->inWorld && b->body->getBroadphaseHandle()) {
        broadphase->getOverlappingPairCache()->cleanProxyFromPairs(b->body->getBroadphaseHandle(), dispatcher.get());
      }
    }
    b->shapeDirty = true;
  }
  colliders[static_cast<std::size_t>(slot)].reset();
  freeColliders.push_back(slot);
  topologyDirty = true;
}

int World::RegisterBody(Rigidbody* rb) {
  const int slot = TakeSlot(bodies, freeBodies);
  auto rec = std::make_unique<BodyRec>();
  rec->rb = rb;
  rec->proxy.slot = slot;
  rec->proxy.body = slot;
  rec->proxy.isBody = true;
  rec->proxy.kind = ProxyKind::Body;
  rec->empty = std::make_unique<btEmptyShape>();
  btRigidBody::btRigidBodyConstructionInfo ci(1.f, nullptr, rec->empty.get(), btVector3(0.1f, 0.1f, 0.1f));
  ci.m_linearSleepingThreshold = settings.sleepLinearSpeed;
  ci.m_angularSleepingThreshold = settings.sleepAngularSpeed;
  rec->body = std::make_unique<btRigidBody>(ci);
  rec->body->setUserPointer(&rec->proxy);
  rec->body->setFlags(0);  // no gyroscopic terms: balls and boxes do not need them
  rec->kinematic = rb->isKinematic();
  bodies[static_cast<std::size_t>(slot)] = std::move(rec);
  topologyDirty = true;
  return slot;
}

void World::UnregisterBody(int slot) {
  BodyRec* b = body(slot);
  if (!b) return;
  if (b->inWorld) dynamics->removeRigidBody(b->body.get());
  for (auto& c : colliders) {
    if (c && c->body == slot) c->body = -1;
  }
  bodies[static_cast<std::size_t>(slot)].reset();
  freeBodies.push_back(slot);
  topologyDirty = true;
}

// --- the step ---------------------------------------------------------------------------------

void World::Step(float dt) {
  if (!(dt > 0.f) || !std::isfinite(dt)) return;
  ResolveTopology();
  SyncColliders();
  SyncBodies(dt);
  if (refreshAll) {
    refreshAll = false;
    refreshList.clear();
    for (auto& c : colliders) {
      if (c && c->object && c->inWorld && c->proxy.live) refreshList.push_back(c->object.get());
    }
    for (auto& b : bodies) {
      if (b && b->inWorld && b->proxy.live) refreshList.push_back(b->body.get());
    }
  }
  for (btCollisionObject* o : refreshList) RefreshPairs(o);
  refreshList.clear();
  triggerCandidates.clear();
  static_cast<Solver&>(*solver).bodiesHint = dynamics->getNonStaticRigidBodies().size();
  balls.Find(layerMasks);
  dynamics->stepSimulation(dt, 0, dt);
  WriteBack();
  CollectContacts();
  DispatchContacts();
}

void World::ResolveTopology() {
  for (auto& c : colliders) {
    if (c && c->collider->transform().parent() != c->parent) topologyDirty = true;
  }
  if (!topologyDirty) return;
  topologyDirty = false;
  for (auto& b : bodies) {
    if (!b) continue;
    b->members.clear();
    b->shapeDirty = true;
  }
  bodyTriggers.clear();
  for (auto& cp : colliders) {
    if (!cp) continue;
    ColliderRec& c = *cp;
    Collider& col = *c.collider;
    c.parent = col.transform().parent();
    Rigidbody* rb = col.gameObject().GetComponentInParent<Rigidbody>();
    int b = (rb && rb->world_ == &owner) ? rb->slot_ : -1;
    ProxyKind kind = col.isTrigger() ? (b >= 0 ? ProxyKind::BodyTrigger : ProxyKind::StaticTrigger)
                                     : (b >= 0 ? ProxyKind::Body : ProxyKind::Static);
    if (!c.resolved || kind != c.proxy.kind || b != c.body) {
      c.resolved = true;
      c.body = b;
      c.proxy.body = b;
      c.proxy.kind = kind;
      c.stamp = ~0ull;
      c.layer = -1;
      c.compoundIndex = -1;
      const bool own = kind != ProxyKind::Body;
      if (own && !c.object) {
        c.object = std::make_unique<btCollisionObject>();
        c.object->setCollisionShape(c.shape.get());
        c.object->setUserPointer(&c.proxy);
      }
      if (!own && c.inWorld) {
        dynamics->removeCollisionObject(c.object.get());
        c.inWorld = false;
      }
      c.proxy.live = false;
    }
    if (kind == ProxyKind::Body) bodies[static_cast<std::size_t>(b)]->members.push_back(c.proxy.slot);
    if (kind == ProxyKind::BodyTrigger) bodyTriggers.push_back(c.proxy.slot);
  }
}

btTransform World::ObjectPose(const ColliderRec& c) const {
  const Transform& t = c.collider->transform();
  Vector3 p = t.position();
  Quaternion q = t.rotation();
  if (!IsFinite(p) || !IsFinite(q)) return c.object ? c.object->getWorldTransform() : btTransform::getIdentity();
  return btTransform(ToBt(q), ToBt(p + q * c.offset));
}

btTransform World::BodyPose(const BodyRec& b) const {
  const Transform& t = b.rb->transform();
  Vector3 p = t.position();
  Quaternion q = t.rotation();
  if (!IsFinite(p) || !IsFinite(q)) return b.body->getWorldTransform();
  return btTransform(ToBt(q), ToBt(b.single ? p + q * b.comOffset : p));
}

void World::SyncColliders() {
  rebornCount = 0;
  for (auto& cp : colliders) {
    if (!cp) continue;
    ColliderRec& c = *cp;
    Collider& col = *c.collider;
    Transform& t = col.transform();
    const bool live = col.isActiveAndEnabled();
    const std::uint64_t stamp = t.changeStamp();
    c.reborn = c.switchedOff && live;
    c.switchedOff = false;
    rebornCount += c.reborn ? 1 : 0;

    // Shape in world units: follows the collider's settings and the transform's scale.
    bool resized = false;
    const auto* sphere = col.shapeType() == ShapeType::Sphere ? static_cast<const SphereCollider*>(&col) : nullptr;
    if (c.shapeDirty || stamp != c.stamp || (sphere && sphere->center != c.sphereCenter)) {
      c.shapeDirty = false;
      const Vector3 lossy = t.lossyScale();
      Vector3 offset;
      if (sphere) {
        c.sphereCenter = sphere->center;
        float r = WorldRadius(sphere->radius(), lossy);
        offset = sphere->center * lossy;
        if (r != c.radius) {
          c.radius = r;
          static_cast<btSphereShape*>(c.shape.get())->setUnscaledRadius(r);
          resized = true;
        }
      } else {
        const auto& box = static_cast<const BoxCollider&>(col);
        Vector3 half = WorldHalfExtents(box.size(), lossy);
        offset = box.center() * lossy;
        if (half != c.half) {
          c.half = half;
          float margin = std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z}));
          c.shape->setMargin(margin);
          c.shape->setImplicitShapeDimensions(ToBt(half) - btVector3(margin, margin, margin));
          resized = true;
        }
      }
      if (offset != c.offset) {
        c.offset = offset;
        resized = true;
      }
      // A solid part that resized, or moved inside a compound body, rebuilds the body's shape.
      if (BodyRec* b = body(c.body); b && c.proxy.kind == ProxyKind::Body && (resized || !b->single)) {
        b->shapeDirty = true;
      }
    }
    if (c.proxy.kind == ProxyKind::Body && live != c.live) {
      if (BodyRec* b = body(c.body); b && !b->single) b->shapeDirty = true;
    }

    const int layer = col.gameObject().layer();
    const bool relayered = layer != c.layer;
    if (relayered) {
      c.layer = layer;
      c.proxy.layer = layer;
      c.proxy.layerBit = 1u << layer;
    }
    if (col.friction != c.friction || col.bounciness != c.bounciness) {
      c.friction = col.friction;
      c.bounciness = col.bounciness;
      if (c.object) {
        c.object->setFriction(c.friction);
        c.object->setRestitution(c.bounciness);
      }
    }

    if (c.object && c.proxy.kind != ProxyKind::Body) {
      btCollisionObject& o = *c.object;
      const bool wasLive = c.proxy.live;
      if (!c.inWorld) {
        o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        o.setWorldTransform(ObjectPose(c));
        dynamics->addCollisionObject(&o, -1, -1);
        o.forceActivationState(DISABLE_SIMULATION);
        c.inWorld = true;
      }
      c.proxy.live = live;
      if (live && (stamp != c.stamp || resized || !wasLive)) {
        o.setWorldTransform(ObjectPose(c));
        dynamics->updateSingleAabb(&o);
      }
      if (live != wasLive) {
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (!live || c.proxy.trigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        o.setCollisionFlags(flags);
        o.forceActivationState(live ? ISLAND_SLEEPING : DISABLE_SIMULATION);
      }
      if (live && (!wasLive || relayered)) refreshList.push_back(&o);
    } else {
      c.proxy.live = live;
    }
    c.live = live;
    c.stamp = stamp;
  }
}

void World::RebuildShape(BodyRec& b) {
  b.shapeDirty = false;
  b.massDirty = true;
  b.single = b.members.size() == 1 &&
             &colliders[static_cast<std::size_t>(b.members[0])]->collider->gameObject() == &b.rb->gameObject();
  btCollisionShape* target = b.empty.get();
  b.children.clear();
  if (b.single) {
    ColliderRec& m = *colliders[static_cast<std::size_t>(b.members[0])];
    target = m.shape.get();
    if (b.comOffset != m.offset) {
      b.comOffset = m.offset;
      b.teleport = true;
    }
  } else if (!b.members.empty()) {
    if (!b.compound) b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.members.size()));
    while (b.compound->getNumChildShapes() > 0) b.compound->removeChildShapeByIndex(b.compound->getNumChildShapes() - 1);
    const Transform& bt = b.rb->transform();
    const Quaternion inv = glm::inverse(bt.rotation());
    const Vector3 origin = bt.position();
    for (int slot : b.members) {
      ColliderRec& m = *colliders[static_cast<std::size_t>(slot)];
      m.compoundIndex = -1;
      if (!m.collider->isActiveAndEnabled()) continue;
      const Transform& mt = m.collider->transform();
      const Quaternion mr = mt.rotation();
      const Vector3 local = inv * (mt.position() + mr * m.offset - origin);
      m.compoundIndex = b.compound->getNumChildShapes();
      b.compound->addChildShape(btTransform(ToBt(glm::normalize(inv * mr)), ToBt(local)), m.shape.get());
      b.children.push_back(slot);
    }
    if (!b.children.empty()) target = b.compound.get();
    b.comOffset = Vector3(0.f);
  }
  if (b.inWorld && b.body->getBroadphaseHandle()) {
    if (b.live && !b.kinematic) b.body->activate(true);
  }
  if (b.body->getCollisionShape() != target || target == b.compound.get()) {
    b.body->setCollisionShape(target);
    if (b.inWorld && b.body->getBroadphaseHandle()) {
      broadphase->getOverlappingPairCache()->cleanProxyFromPairs(b.body->getBroadphaseHandle(), dispatcher.get());
      refreshList.push_back(b.body.get());
    }
  }
}

void World::UpdateMass(BodyRec& b) {
  b.massDirty = false;
  btRigidBody& body = *b.body;
  const Rigidbody& rb = *b.rb;
  b.mass = rb.mass;
  b.freezeRotation = rb.freezeRotation;
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (b.kinematic) {
    body.setMassProps(0.f, btVector3(0, 0, 0));
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  } else {
    float m = std::isfinite(rb.mass) ? std::clamp(rb.mass, 1e-5f, 1e9f) : 1.f;
    btVector3 inertia(0.1f * m, 0.1f * m, 0.1f * m);
    const btCollisionShape* shape = body.getCollisionShape();
    if (shape != b.empty.get()) shape->calculateLocalInertia(m, inertia);
    body.setMassProps(m, inertia);
  }
  // Bullet marks massless bodies static; a kinematic body stays in the list of moving ones.
  body.setCollisionFlags(flags);
  body.setAngularFactor(b.freezeRotation ? 0.f : 1.f);
  if (b.freezeRotation) body.setAngularVelocity(btVector3(0, 0, 0));
  body.updateInertiaTensor();
  ApplyGravitySetting(b);
}

void World::ApplyGravitySetting(BodyRec& b) {
  b.useGravity = b.rb->useGravity;
  btRigidBody& body = *b.body;
  if (b.useGravity && !b.kinematic) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(ToBt(gravity));
  } else {
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
}

void World::SetGravity(Vector3 g) {
  if (!IsFinite(g)) return;
  gravity = g;
  dynamics->setGravity(ToBt(g));
  for (auto& b : bodies) {
    if (b) ApplyGravitySetting(*b);
  }
}

void World::PushBodyFlags(BodyRec& b) {
  btRigidBody& body = *b.body;
  int flags = body.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (!b.proxy.live) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
}

void World::SyncBodies(float dt) {
  balls.Begin(bodies.size());
  for (auto& bp : bodies) {
    if (!bp) continue;
    BodyRec& b = *bp;
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    const bool live = rb.isActiveAndEnabled();
    if (b.shapeDirty) RebuildShape(b);
    bool collidable = false;
    if (b.single) {
      collidable = colliders[static_cast<std::size_t>(b.members[0])]->live;
    } else {
      collidable = !b.children.empty();
    }
    if (rb.mass != b.mass || rb.freezeRotation != b.freezeRotation) b.massDirty = true;
    if (b.massDirty) UpdateMass(b);
    if (rb.useGravity != b.useGravity) ApplyGravitySetting(b);
    b.proxy.sphereRadius = 0.f;
    if (b.single) {
      const ColliderRec& m = *colliders[static_cast<std::size_t>(b.members[0])];
      body.setFriction(m.friction);
      body.setRestitution(m.bounciness);
      if (m.collider->shapeType() == ShapeType::Sphere && settings.sphereContacts == SphereContacts::OnePoint) {
        b.proxy.sphereRadius = std::max(m.radius, 1e-6f);
      }
    }

    const int layer = rb.gameObject().layer();
    bool refresh = false;
    if (layer != b.layer) {
      b.layer = layer;
      b.proxy.layer = layer;
      b.proxy.layerBit = 1u << layer;
      refresh = true;
    }
    if (!b.inWorld) {
      dynamics->addRigidBody(&body, -1, -1);
      body.forceActivationState(DISABLE_SIMULATION);
      b.inWorld = true;
      b.live = false;
      b.proxy.live = false;
      PushBodyFlags(b);
    }
    const bool wasProxyLive = b.proxy.live;
    b.proxy.live = live && collidable;
    b.proxy.dynamic = !b.kinematic;
    // A body that stops being a ball (turned kinematic) has no Bullet pairs with balls yet.
    const bool wasBall = b.proxy.ball;
    b.proxy.ball = ballGrid && b.proxy.live && !b.kinematic && b.proxy.sphereRadius > 0.f;
    if (wasBall && !b.proxy.ball) refresh = true;
    if (b.proxy.live != wasProxyLive) {
      PushBodyFlags(b);
      if (b.proxy.live) refresh = true;
    }
    if (!live && b.live) body.forceActivationState(DISABLE_SIMULATION);
    if (live && !b.live) {
      body.forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
      body.setDeactivationTime(0.f);
      b.teleport = true;
      refresh = true;
    }
    b.live = live;
    if (!live) continue;

    const std::uint64_t stamp = rb.transform().changeStamp();
    if (b.teleport || stamp != b.stamp) {
      const btTransform pose = BodyPose(b);
      body.setWorldTransform(pose);
      if (b.teleport || !b.kinematic) {
        // Placed by the game: a jump, not a motion (a kinematic body that moves carries its speed).
        body.setInterpolationWorldTransform(pose);
        body.setInterpolationLinearVelocity(body.getLinearVelocity());
        body.setInterpolationAngularVelocity(body.getAngularVelocity());
        if (!b.kinematic) body.activate(true);
      }
      b.teleport = false;
      b.stamp = stamp;
      if (body.getBroadphaseHandle()) dynamics->updateSingleAabb(&body);
    }
    if (refresh && b.proxy.live) refreshList.push_back(&body);

    if (!b.kinematic && body.isActive()) {
      // Drag: v / (1 + drag * dt), before this step's forces.
      if (rb.drag > 0.f && std::isfinite(rb.drag)) body.setLinearVelocity(body.getLinearVelocity() / (1.f + rb.drag * dt));
      if (rb.angularDrag > 0.f && std::isfinite(rb.angularDrag)) {
        body.setAngularVelocity(body.getAngularVelocity() / (1.f + rb.angularDrag * dt));
      }
    }
    b.preVelocity = FromBt(body.getLinearVelocity());
    b.wasActive = body.isActive();
    if (b.proxy.ball) {
      const ColliderRec& m = *colliders[static_cast<std::size_t>(b.members[0])];
      b.proxy.ballIndex = static_cast<std::int32_t>(balls.balls().size());
      balls.Add({&body, m.id, b.members[0], m.radius, m.friction, m.bounciness, b.layer, b.proxy.layerBit});
    }
  }
}

namespace {
struct AddPairs final : btBroadphaseAabbCallback {
  AddPairs(btBroadphaseProxy* s, btOverlappingPairCache& c) : self(s), cache(c) {}
  bool process(const btBroadphaseProxy* other) override {
    if (other != self) cache.addOverlappingPair(self, const_cast<btBroadphaseProxy*>(other));
    return true;
  }
  btBroadphaseProxy* self;
  btOverlappingPairCache& cache;
};
}  // namespace

// Pairs are filtered when they form; an object that comes back, or changes layer, looks again
// for the overlaps that were refused meanwhile.
void World::RefreshPairs(btCollisionObject* object) {
  btBroadphaseProxy* proxy = object->getBroadphaseHandle();
  if (!proxy) return;
  dynamics->updateSingleAabb(object);
  btOverlappingPairCache& cache = *broadphase->getOverlappingPairCache();
  if (sweep) {
    sweep->ForEachOverlap(proxy, [&](btBroadphaseProxy* other) { cache.addOverlappingPair(proxy, other); });
    return;
  }
  AddPairs cb(proxy, cache);
  broadphase->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, cb);
}

void World::SetWorldPose(Transform& t, Vector3 position, Quaternion rotation) {
  const Transform* parent = t.parent();
  if (!parent) {
    t.SetLocalPosition(position);
    t.SetLocalRotation(rotation);
    return;
  }
  if (parentCache.parent != parent || parentCache.stamp != parent->changeStamp()) {
    parentCache.parent = parent;
    parentCache.stamp = parent->changeStamp();
    parentCache.inverse = parent->worldToLocalMatrix();
    parentCache.inverseRotation = glm::inverse(parent->rotation());
  }
  t.SetLocalPosition(Vector3(parentCache.inverse * Vector4(position, 1.f)));
  t.SetLocalRotation(parentCache.inverseRotation * rotation);
}

void World::WriteBack() {
  for (auto& bp : bodies) {
    if (!bp) continue;
    BodyRec& b = *bp;
    if (!b.live || b.kinematic) continue;
    btRigidBody& body = *b.body;
    if (!b.wasActive && !body.isActive()) continue;
    const btTransform& tr = body.getWorldTransform();
    const Quaternion q = FromBt(tr.getRotation());
    const Vector3 com = FromBt(tr.getOrigin());
    Transform& t = b.rb->transform();
    SetWorldPose(t, b.single ? com - q * b.comOffset : com, q);
    b.stamp = t.changeStamp();
    for (int slot : b.members) {
      ColliderRec& m = *colliders[static_cast<std::size_t>(slot)];
      m.stamp = m.collider->transform().changeStamp();
    }
  }
  // Triggers carried by bodies ride along.
  for (int slot : bodyTriggers) {
    ColliderRec& c = *colliders[static_cast<std::size_t>(slot)];
    if (!c.proxy.live || !c.inWorld) continue;
    const std::uint64_t stamp = c.collider->transform().changeStamp();
    if (stamp == c.stamp) continue;
    c.object->setWorldTransform(ObjectPose(c));
    dynamics->updateSingleAabb(c.object.get());
    c.stamp = stamp;
  }
}

ShapeInstance World::WorldShape(const ColliderRec& c) const {
  btTransform tr;
  if (c.proxy.kind != ProxyKind::Body) {
    tr = c.object->getWorldTransform();
  } else {
    const BodyRec& b = *bodies[static_cast<std::size_t>(c.body)];
    tr = b.body->getWorldTransform();
    if (!b.single && c.compoundIndex >= 0 && b.compound && c.compoundIndex < b.compound->getNumChildShapes()) {
      tr = tr * b.compound->getChildTransform(c.compoundIndex);
    }
  }
  ShapeInstance s;
  s.type = c.collider->shapeType();
  s.center = FromBt(tr.getOrigin());
  const btMatrix3x3& m = tr.getBasis();
  for (int i = 0; i < 3; ++i) s.axes[i] = FromBt(m.getColumn(i));
  s.half = c.half;
  s.radius = c.radius;
  return s;
}

void World::AddColliders(const Proxy& p, std::vector<ColliderRec*>& out) {
  if (!p.isBody) {
    out.push_back(colliders[static_cast<std::size_t>(p.slot)].get());
    return;
  }
  const BodyRec& b = *bodies[static_cast<std::size_t>(p.slot)];
  if (b.single) {
    out.push_back(colliders[static_cast<std::size_t>(b.members[0])].get());
  } else {
    for (int slot : b.children) out.push_back(colliders[static_cast<std::size_t>(slot)].get());
  }
}

void World::CollectContacts() {
  current ^= 1;
  PairSet& now = touching[current];
  const PairSet& before = touching[current ^ 1];
  now.Begin();
  contacts.clear();

  auto velocityOf = [&](const ColliderRec& c) {
    const BodyRec* b = c.proxy.kind == ProxyKind::Static || c.proxy.kind == ProxyKind::StaticTrigger
                           ? nullptr
                           : bodies[static_cast<std::size_t>(c.body)].get();
    return b && !b->kinematic ? b->preVelocity : (b ? FromBt(b->body->getLinearVelocity()) : Vector3(0.f));
  };

  for (const auto& [pa, pb] : triggerCandidates) {
    scratchA.clear();
    scratchB.clear();
    AddColliders(*pa, scratchA);
    AddColliders(*pb, scratchB);
    for (ColliderRec* ca : scratchA) {
      for (ColliderRec* cb : scratchB) {
        if (!ca->live || !cb->live) continue;
        if (!Overlaps(WorldShape(*ca), WorldShape(*cb))) continue;
        const std::uint64_t key = PairKey(ca->id, cb->id);
        if (!now.Insert(key) || (before.Contains(key) && !ca->reborn && !cb->reborn)) continue;
        ColliderRec* first = ca->id < cb->id ? ca : cb;
        ColliderRec* second = first == ca ? cb : ca;
        PendingContact& e = contacts.emplace_back();
        e.key = key;
        e.a = first->collider;
        e.b = second->collider;
        e.trigger = true;
        e.velocityA = velocityOf(*first);
        e.velocityB = velocityOf(*second);
      }
    }
  }
  triggerCandidates.clear();

  // A contact cache that touched in the previous step carries that step's number (Bullet leaves
  // the manifold's companion ids unused), so only new touches go further.
  ++stepCount;
  const int step = static_cast<int>(stepCount & 0x3fffffff);
  const int n = dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    const bool wasTouching = m->m_companionIdA == step - 1;
    m->m_companionIdA = step;
    const Proxy& p0 = ProxyOf(m->getBody0());
    const Proxy& p1 = ProxyOf(m->getBody1());
    if (!Allowed(p0, p1)) continue;
    if (wasTouching && (rebornCount == 0 || (!AnyReborn(p0) && !AnyReborn(p1)))) continue;
    int best = 0;
    for (int j = 1; j < points; ++j) {
      if (m->getContactPoint(j).getDistance() < m->getContactPoint(best).getDistance()) best = j;
    }
    const btManifoldPoint& pt = m->getContactPoint(best);
    auto colliderOf = [&](const Proxy& p, int index) -> ColliderRec* {
      if (!p.isBody) return colliders[static_cast<std::size_t>(p.slot)].get();
      const BodyRec& b = *bodies[static_cast<std::size_t>(p.slot)];
      if (b.single) return colliders[static_cast<std::size_t>(b.members[0])].get();
      if (index >= 0 && index < static_cast<int>(b.children.size())) {
        return colliders[static_cast<std::size_t>(b.children[static_cast<std::size_t>(index)])].get();
      }
      return b.children.empty() ? nullptr : colliders[static_cast<std::size_t>(b.children[0])].get();
    };
    ColliderRec* c0 = colliderOf(p0, pt.m_index0);
    ColliderRec* c1 = colliderOf(p1, pt.m_index1);
    if (!c0 || !c1) continue;
    const std::uint64_t key = PairKey(c0->id, c1->id);
    const bool zeroFirst = c0->id < c1->id;
    PendingContact& e = contacts.emplace_back();
    e.key = key;
    e.a = zeroFirst ? c0->collider : c1->collider;
    e.b = zeroFirst ? c1->collider : c0->collider;
    e.trigger = false;
    e.contact.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
    const Vector3 towards0 = FromBt(pt.m_normalWorldOnB);  // from body 1 towards body 0
    e.contact.normal = zeroFirst ? towards0 : -towards0;
    e.velocityA = velocityOf(zeroFirst ? *c0 : *c1);
    e.velocityB = velocityOf(zeroFirst ? *c1 : *c0);
  }
  const auto ballList = balls.balls();
  for (const BallContact& c : balls.contacts()) {
    ColliderRec* ca = colliders[static_cast<std::size_t>(ballList[static_cast<std::size_t>(c.a)].colliderSlot)].get();
    ColliderRec* cb = colliders[static_cast<std::size_t>(
                                    c.b >= 0 ? ballList[static_cast<std::size_t>(c.b)].colliderSlot : c.wall.colliderSlot)]
                          .get();
    if (!c.fresh && (rebornCount == 0 || (!ca->reborn && !cb->reborn))) continue;
    const bool aFirst = ca->id < cb->id;
    PendingContact& e = contacts.emplace_back();
    e.key = c.key;
    e.a = aFirst ? ca->collider : cb->collider;
    e.b = aFirst ? cb->collider : ca->collider;
    e.trigger = false;
    e.contact.point = c.point;
    e.contact.normal = aFirst ? c.normal : -c.normal;
    e.velocityA = velocityOf(aFirst ? *ca : *cb);
    e.velocityB = velocityOf(aFirst ? *cb : *ca);
  }
  std::sort(contacts.begin(), contacts.end(), [](const PendingContact& x, const PendingContact& y) {
    return x.key != y.key ? x.key < y.key : x.trigger < y.trigger;
  });
  // A pair of colliders can touch through more than one contact cache.
  contacts.erase(std::unique(contacts.begin(), contacts.end(),
                             [](const PendingContact& x, const PendingContact& y) {
                               return x.key == y.key && x.trigger == y.trigger;
                             }),
                 contacts.end());
}

bool World::AnyReborn(const Proxy& p) const {
  if (!p.isBody) return colliders[static_cast<std::size_t>(p.slot)]->reborn;
  for (int slot : bodies[static_cast<std::size_t>(p.slot)]->members) {
    if (colliders[static_cast<std::size_t>(slot)]->reborn) return true;
  }
  return false;
}

void World::DispatchContacts() {
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    const PendingContact& c = contacts[i];
    if (Collider* a = c.a.get(); a && c.b.get()) Deliver(*a, *c.b.get(), c, true);
    if (Collider* b = c.b.get(); b && c.a.get()) Deliver(*b, *c.a.get(), c, false);
  }
  contacts.clear();
}

// Calls every enabled behaviour on the receiver's object, and on its body's object when that is
// another one. Before each call both colliders must still be alive, enabled and active: a callback
// may have hidden, moved or returned either of them.
void World::Deliver(Collider& self, Collider& other, const PendingContact& c, bool selfIsA) {
  Ref<Collider> selfRef(self), otherRef(other);
  auto valid = [&] {
    return selfRef && otherRef && selfRef->isActiveAndEnabled() && otherRef->isActiveAndEnabled();
  };
  if (!valid()) return;
  Collision col;
  if (!c.trigger) {
    col.collider = &other;
    col.rigidbody = other.attachedRigidbody();
    col.gameObject = &other.gameObject();
    col.transform = &other.transform();
    col.relativeVelocity = selfIsA ? c.velocityB - c.velocityA : c.velocityA - c.velocityB;
    col.contact.point = c.contact.point;
    col.contact.normal = selfIsA ? c.contact.normal : -c.contact.normal;
  }
  GameObject* targets[2] = {&self.gameObject(), nullptr};
  if (Rigidbody* rb = self.attachedRigidbody(); rb && &rb->gameObject() != targets[0]) targets[1] = &rb->gameObject();
  for (GameObject* go : targets) {
    if (!go) continue;
    Ref<GameObject> goRef(go);
    for (std::size_t i = 0; goRef && i < go->components().size(); ++i) {
      auto* b = dynamic_cast<Behaviour*>(go->components()[i].get());
      if (!b || !b->isActiveAndEnabled()) continue;
      if (!valid()) return;
      if (c.trigger) {
        b->OnTriggerEnter(*otherRef.get());
      } else {
        b->OnCollisionEnter(col);
      }
    }
  }
}

std::span<Collider* const> World::Query(const ShapeInstance& shape, int layerMask) {
  queryResults.clear();
  querySort.clear();
  queryCandidates.clear();
  const Bounds box = BoundsOf(shape);
  struct Gather final : btBroadphaseAabbCallback {
    explicit Gather(World& w) : world(w) {}
    bool process(const btBroadphaseProxy* p) override {
      world.AddColliders(World::ProxyOf(static_cast<const btCollisionObject*>(p->m_clientObject)), world.queryCandidates);
      return true;
    }
    World& world;
  } gather(*this);
  broadphase->aabbTest(ToBt(box.min()), ToBt(box.max()), gather);
  const auto mask = static_cast<std::uint32_t>(layerMask);
  for (ColliderRec* c : queryCandidates) {
    Collider& col = *c->collider;
    if (c->stamp == ~0ull || !col.isActiveAndEnabled()) continue;
    if ((mask & (1u << col.gameObject().layer())) == 0) continue;
    if (c->proxy.kind == ProxyKind::Body && c->compoundIndex < 0 && !bodies[static_cast<std::size_t>(c->body)]->single) continue;
    if (!Overlaps(shape, WorldShape(*c))) continue;
    querySort.emplace_back(c->id, &col);
  }
  std::sort(querySort.begin(), querySort.end());
  querySort.erase(std::unique(querySort.begin(), querySort.end()), querySort.end());
  for (const auto& e : querySort) queryResults.push_back(e.second);
  return {queryResults.data(), queryResults.size()};
}

// --- forces -----------------------------------------------------------------------------------

void World::AddForce(BodyRec& b, Vector3 force, Vector3 worldPoint, bool atPoint, ForceMode mode) {
  if (b.kinematic || !IsFinite(force) || !IsFinite(worldPoint)) return;
  btRigidBody& body = *b.body;
  const float mass = body.getInvMass() > 0.f ? 1.f / body.getInvMass() : 0.f;
  const btVector3 rel = ToBt(worldPoint - b.rb->worldCenterOfMass());
  const btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      atPoint ? body.applyForce(f, rel) : body.applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      atPoint ? body.applyForce(f * mass, rel) : body.applyCentralForce(f * mass);
      break;
    case ForceMode::Impulse:
      atPoint ? body.applyImpulse(f, rel) : body.applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      if (atPoint) {
        body.applyImpulse(f * mass, rel);
      } else {
        body.setLinearVelocity(body.getLinearVelocity() + f * body.getLinearFactor());
      }
      break;
  }
  body.activate(true);
}

void World::AddTorque(BodyRec& b, Vector3 torque, ForceMode mode) {
  if (b.kinematic || !IsFinite(torque)) return;
  btRigidBody& body = *b.body;
  const btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force:
      body.applyTorque(t);
      break;
    case ForceMode::Impulse:
      body.applyTorqueImpulse(t);
      break;
    case ForceMode::Acceleration:
      body.setAngularVelocity(body.getAngularVelocity() + t * body.getAngularFactor() * Time::fixedDeltaTime);
      break;
    case ForceMode::VelocityChange:
      body.setAngularVelocity(body.getAngularVelocity() + t * body.getAngularFactor());
      break;
  }
  body.activate(true);
}

void World::SetKinematic(BodyRec& b, bool kinematic) {
  if (b.kinematic == kinematic) return;
  b.kinematic = kinematic;
  b.proxy.dynamic = !kinematic;
  btRigidBody& body = *b.body;
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.clearForces();
  UpdateMass(b);
  if (b.live) {
    body.forceActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    body.setDeactivationTime(0.f);
    if (b.proxy.live && b.inWorld) refreshList.push_back(&body);
  }
  b.teleport = true;
}

}  // namespace engine::physics_detail

// --- PhysicsWorld and the facade ------------------------------------------------------------------

namespace engine {

using physics_detail::ShapeInstance;

PhysicsWorld::PhysicsWorld(PhysicsSettings settings)
    : world_(std::make_unique<physics_detail::World>(*this, settings)) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Current() {
  Engine* e = Engine::Current();
  return e ? e->GetSystem<PhysicsWorld>() : nullptr;
}

void PhysicsWorld::OnFixedStep(float dt) { world_->Step(dt); }

Vector3 PhysicsWorld::gravity() const { return world_->gravity; }
void PhysicsWorld::SetGravity(Vector3 g) { world_->SetGravity(g); }

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return;
  auto& m = world_->layerMasks;
  const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
  if (ignore) {
    m[ua] &= ~(1u << b);
    m[ub] &= ~(1u << a);
  } else {
    m[ua] |= 1u << b;
    m[ub] |= 1u << a;
    world_->refreshAll = true;
  }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (world_->layerMasks[static_cast<std::size_t>(a)] & (1u << b)) == 0;
}

std::span<Collider* const> PhysicsWorld::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion rotation,
                                                    int layerMask) {
  if (!physics_detail::IsFinite(center) || !physics_detail::IsFinite(halfExtents) || !physics_detail::IsFinite(rotation)) {
    world_->queryResults.clear();
    return {};
  }
  ShapeInstance s;
  s.type = ShapeType::Box;
  s.center = center;
  s.axes = glm::mat3_cast(glm::normalize(rotation));
  s.half = glm::abs(halfExtents);
  return world_->Query(s, layerMask);
}

std::span<Collider* const> PhysicsWorld::OverlapSphere(Vector3 center, float radius, int layerMask) {
  if (!physics_detail::IsFinite(center) || !std::isfinite(radius)) {
    world_->queryResults.clear();
    return {};
  }
  ShapeInstance s;
  s.type = ShapeType::Sphere;
  s.center = center;
  s.radius = std::fabs(radius);
  return world_->Query(s, layerMask);
}

int PhysicsWorld::bodyCount() const {
  return static_cast<int>(std::count_if(world_->bodies.begin(), world_->bodies.end(), [](const auto& b) { return b != nullptr; }));
}
int PhysicsWorld::colliderCount() const {
  return static_cast<int>(
      std::count_if(world_->colliders.begin(), world_->colliders.end(), [](const auto& c) { return c != nullptr; }));
}
int PhysicsWorld::contactManifoldCount() const {
  return world_->dispatcher->getNumManifolds() + static_cast<int>(world_->balls.contacts().size());
}
int PhysicsWorld::triggerOverlapCount() const {
  return static_cast<int>(world_->touching[static_cast<std::size_t>(world_->current)].size());
}

Vector3 Physics::gravity() {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->gravity() : Vector3(0.f, -9.81f, 0.f);
}
void Physics::SetGravity(Vector3 g) {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->SetGravity(g);
}
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->IgnoreLayerCollision(a, b, ignore);
}
bool Physics::GetIgnoreLayerCollision(int a, int b) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w && w->GetIgnoreLayerCollision(a, b);
}
std::span<Collider* const> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion rotation, int layerMask) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->OverlapBox(center, halfExtents, rotation, layerMask) : std::span<Collider* const>{};
}
std::span<Collider* const> Physics::OverlapSphere(Vector3 center, float radius, int layerMask) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->OverlapSphere(center, radius, layerMask) : std::span<Collider* const>{};
}

}  // namespace engine
