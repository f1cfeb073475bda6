// The Bullet world behind PhysicsWorld: the customised dispatcher, broadphase, solver and
// dynamics world, the set-up and the step. Registration, pose sync and contacts have files of
// their own (world_registration.cpp, world_sync.cpp, world_contacts.cpp).
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/physics/detail/world_impl.hpp"
#include "engine/physics/physics.hpp"

namespace engine::physics_detail {

namespace {

// Rejects pairs before they exist: same rule as the near callback.
struct Filter final : btOverlapFilterCallback {
  explicit Filter(const World& w) : world(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    return world.Allowed(World::ProxyOf(static_cast<btCollisionObject*>(a->m_clientObject)),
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
    if (!w.Allowed(a, b)) {
      if (pair.m_algorithm) w.broadphase->getOverlappingPairCache()->cleanOverlappingPair(pair, &d);
      return;
    }
    if (a.trigger() || b.trigger()) {
      w.triggerCandidates.emplace_back(&a, &b);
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
  int bodiesHint = 0;   // moving bodies in the world: a crowd's contacts stay under four each
  int objectsHint = 0;  // every object that may join a solve (static colliders are in its batch)
  btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                      btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                      btIDebugDraw* debug, btDispatcher* dispatcher) override {
    // Sized for every contact of the step, not just this island's, so islands merging later
    // find the room already there.
    int contacts = 0;
    const int all = dispatcher->getNumManifolds();
    for (int i = 0; i < all; ++i) contacts += dispatcher->getManifoldByIndexInternal(i)->getNumContacts();
    contacts = std::max({contacts, numManifolds, 4 * bodiesHint});
    Reserve(m_tmpSolverBodyPool, std::max({numBodies, bodiesHint, objectsHint}) + 1);
    Reserve(m_tmpSolverContactConstraintPool, contacts);
    Reserve(m_orderTmpConstraintPool, contacts);
    Reserve(m_tmpSolverContactFrictionConstraintPool, contacts * 2);
    Reserve(m_orderFrictionConstraintPool, contacts * 2);
    Reserve(m_tmpConstraintSizesPool, numConstraints);
    return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                                           numConstraints, info, debug, dispatcher);
  }

  // The balls' rows join Bullet's: made after Bullet's, solved after Bullet's in every
  // iteration, against Bullet's solver bodies where balls meet dynamic bodies.
  Balls* balls = nullptr;

 protected:
  btScalar solveGroupCacheFriendlySetup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                        int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                        const btContactSolverInfo& info, btIDebugDraw* debug) override {
    const btScalar r = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySetup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debug);
    if (balls && balls->pending()) balls->SetupRows(pool(), m_tmpSolverBodyPool.size(), info);
    return r;
  }
  btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                                int numManifolds, btTypedConstraint** constraints, int numConstraints,
                                const btContactSolverInfo& info, btIDebugDraw* debug) override {
    btScalar residual = btSequentialImpulseConstraintSolver::solveSingleIteration(
        iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debug);
    // Bullet stops early once its residual is zero; rows of the balls still to solve count.
    if (balls && balls->solving() && iteration < info.m_numIterations) {
      balls->SolveIteration(pool());
      residual = std::max(residual, btScalar(1));
    }
    return residual;
  }
  btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override {
    if (balls && balls->solving()) balls->FinishRows(pool());
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
  }

 private:
  btSolverBody* pool() { return m_tmpSolverBodyPool.size() > 0 ? &m_tmpSolverBodyPool[0] : nullptr; }
  template <class Array>
  static void Reserve(Array& a, int n) {
    if (n > a.capacity()) a.reserve(std::max(n + n / 2, a.capacity() * 2));
  }
};

// Bullet's world with one change: without swept bounds no motion is predicted ahead of the step
// (Bullet integrates again after solving). Its integration is split over the job system.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  DynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
                JobSystem& jobs, int maxObjects)
      : btDiscreteDynamicsWorld(d, b, s, c), jobs_(jobs) {
    // Room for every object up front: a body that joins later (a hidden one, shown) allocates nothing.
    m_collisionObjects.reserve(maxObjects);
    m_nonStaticRigidBodies.reserve(maxObjects);
  }

 protected:
  // Each body moves on its own (Bullet made this part for threads): the bodies are split over
  // the job system in fixed ranges.
  void integrateTransforms(btScalar dt) override {
    if (m_applySpeculativeContactRestitution) return btDiscreteDynamicsWorld::integrateTransforms(dt);
    const int n = m_nonStaticRigidBodies.size();
    if (n == 0) return;
    btRigidBody** all = &m_nonStaticRigidBodies[0];
    jobs_.For(static_cast<std::size_t>(n), 256, [&](std::size_t begin, std::size_t end) {
      integrateTransformsInternal(all + begin, static_cast<int>(end - begin), dt);
    });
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
  JobSystem& jobs_;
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
  // The engine's threads, or this thread alone for a world made outside an engine.
  host = Engine::Current();
  if (host) jobs = &host->jobs();
  balls.SetJobs(*jobs);
  balls.SetSleepSpeeds(s.sleepLinearSpeed, s.sleepAngularSpeed);
  dynamics = std::make_unique<DynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get(), *jobs,
                                             std::clamp(s.maxObjects, 16, 65000));
  dynamics->setForceUpdateAllAabbs(false);
  dynamics->getDispatchInfo().m_useContinuous = s.sweptBounds;
  dynamics->getSimulationIslandManager()->setSplitIslands(s.splitIslands);
  dynamics->setGravity(ToBt(gravity));
  btContactSolverInfo& si = dynamics->getSolverInfo();
  si.m_numIterations = std::max(1, s.solverIterations);
  si.m_splitImpulse = s.splitImpulse ? 1 : 0;
  layerMasks.fill(0xFFFFFFFFu);
  triggerCandidates.reserve(1024);
  // A doubled stream meets a gate or drops over holes in one step: every ball's trigger enter at once.
  contacts.reserve(2048);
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

// --- the step ---------------------------------------------------------------------------------

void World::Step(float dt) {
  if (!(dt > 0.f) || !std::isfinite(dt)) return;
  using Clock = std::chrono::steady_clock;
  const bool timed = timeSteps;
  Clock::time_point mark = timed ? Clock::now() : Clock::time_point{};
  auto lap = [&](double& into) {
    if (!timed) return;
    const Clock::time_point now = Clock::now();
    into += std::chrono::duration<double>(now - mark).count();
    mark = now;
  };
  {
    // The workers are woken as the step starts and kept awake to the end of the balls' solve: a
    // worker takes about a tenth of a millisecond to come, so woken after the sync they would
    // still be on their way when the search begins. The sync and the search's first part are the
    // main thread's alone, as is the write-back after.
    const JobSystem::Busy busy(*jobs);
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
    // Scratch sized for every registered body and object, joined or still waiting to join, so the
    // hidden ones joining over the next steps grow nothing.
    static_cast<Solver&>(*solver).bodiesHint =
        std::max(dynamics->getNonStaticRigidBodies().size(), static_cast<int>(bodies.size()));
    const int objects = static_cast<int>(bodies.size() + colliders.size());
    static_cast<Solver&>(*solver).objectsHint = objects;
    if (objects > unionFindRoom) {
      dynamics->getSimulationIslandManager()->getUnionFind().allocate(objects);
      unionFindRoom = objects;
    }
    lap(stepTimes.sync);
    if (ballGrid) balls.Find(*this, dt, ballObjects, triggerCandidates);
    lap(stepTimes.search);
    dynamics->stepSimulation(dt, 0, dt);
    if (ballGrid) {
      // Bullet had nothing to solve: the balls solve alone.
      btContactSolverInfo info = dynamics->getSolverInfo();
      info.m_timeStep = dt;
      balls.Solve(info);
      balls.AfterStep();
    }
  }
  lap(stepTimes.solve);
  WriteBack();
  lap(stepTimes.writeBack);
  CollectContacts();
  DispatchContacts();
  lap(stepTimes.events);
  if (timed) ++stepTimes.steps;
}

void World::Prepare() {
  ResolveTopology();
  SyncColliders();
  SyncBodies(0.f);
  for (btCollisionObject* o : refreshList) RefreshPairs(o);
  refreshList.clear();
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

}  // namespace engine::physics_detail
