#pragma once
// Inside of the physics world (not for game code): the records that tie components to Bullet
// objects, the broadphase filter, the near callback and the contact bookkeeping.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/jobs.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/detail/balls.hpp"
#include "engine/physics/detail/bt_math.hpp"
#include "engine/physics/detail/contact_algorithms.hpp"
#include "engine/physics/detail/geometry.hpp"
#include "engine/physics/detail/pair_set.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"

namespace engine::physics_detail {

enum class ProxyKind : std::uint8_t { Static, StaticTrigger, BodyTrigger, Body };

// What the broadphase filter and the near callback read for each Bullet object. Every Bullet
// object's user pointer points at one of these.
struct Proxy {
  std::uint32_t layerBit = 1;
  std::int32_t layer = 0;
  std::int32_t body = -1;  // slot of the rigid body it belongs to
  std::int32_t slot = -1;  // own slot among colliders or bodies
  ProxyKind kind = ProxyKind::Static;
  bool isBody = false;
  bool live = false;  // takes part in contacts
  float sphereRadius = 0.f;  // a body whose one shape is this sphere: pairs far apart skip Bullet
  bool dynamic = false;
  bool ball = false;  // a dynamic body whose one shape is a sphere: one of the balls, not in Bullet
  bool trigger() const { return kind == ProxyKind::StaticTrigger || kind == ProxyKind::BodyTrigger; }
};

struct ColliderRec {
  Collider* collider = nullptr;
  std::uint32_t id = 0;  // creation order: the order of query results and callbacks
  Proxy proxy;
  std::unique_ptr<btConvexInternalShape> shape;  // btSphereShape or btBoxShape
  std::unique_ptr<btCollisionObject> object;     // own object unless a solid part of a body
  bool inWorld = false;
  bool resolved = false;
  int body = -1;
  int compoundIndex = -1;  // child index in the body's compound shape
  bool live = false;
  bool switchedOff = false;  // disabled or hidden since the last step
  bool reborn = false;       // switched off and on again: its overlaps start afresh
  bool shapeDirty = true;
  Transform* parent = nullptr;
  std::uint64_t stamp = ~0ull;
  int layer = -1;
  float friction = -1.f, bounciness = -1.f;
  // The shape in world units, relative to the object's position and rotation.
  Vector3 offset{0.f};
  Vector3 half{0.f};
  float radius = 0.f;
  Vector3 sphereCenter{0.f};  // the SphereCollider::center last seen
};

struct BodyRec {
  Rigidbody* rb = nullptr;
  Proxy proxy;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btEmptyShape> empty;
  std::vector<int> members;      // solid colliders, by slot
  std::vector<int> children;     // collider slot of each compound child
  bool single = false;           // one solid collider on the body's own object: its shape is used as is
  bool inWorld = false;
  bool live = false;
  bool kinematic = false;
  bool massDirty = true;
  bool shapeDirty = true;
  bool teleport = true;
  bool wasActive = false;
  std::uint64_t stamp = ~0ull;
  int layer = -1;
  float mass = -1.f, angularDrag = -1.f;
  bool useGravity = true, freezeRotation = false;
  Vector3 comOffset{0.f};  // single: the collider's centre in world units, object frame
  Vector3 preVelocity{0.f};
  int ball = -1;  // its slot among the balls, while it is one (then it is not in Bullet's world)
  float ballMass = -1.f, ballRadius = -1.f;  // what its ball's inverse mass and inertia follow
  bool ballFrozen = false;
};

struct PendingContact {
  std::uint64_t key = 0;
  Ref<Collider> a, b;
  bool trigger = false;
  ContactPoint contact;  // normal points from b towards a
  Vector3 velocityA{0.f}, velocityB{0.f};
};

class SweepAndPrune;

struct World {
  explicit World(PhysicsWorld& owner, const PhysicsSettings& settings);
  ~World();

  // --- registration (from the components) ---
  int RegisterCollider(Collider* c);
  void UnregisterCollider(int slot);
  int RegisterBody(Rigidbody* rb);
  void UnregisterBody(int slot);
  void MarkTopology() { topologyDirty = true; }
  ColliderRec* collider(int slot) { return slot >= 0 && slot < int(colliders.size()) ? colliders[slot].get() : nullptr; }
  BodyRec* body(int slot) { return slot >= 0 && slot < int(bodies.size()) ? bodies[slot].get() : nullptr; }

  // --- the step ---
  void Step(float dt);
  // Brings every collider and body made so far into the Bullet world, as the next step would.
  void Prepare();
  void ResolveTopology();
  void SyncColliders();
  void SyncBodies(float dt);
  void RefreshPairs(btCollisionObject* object);
  void WriteBack();
  void CollectContacts();
  void DispatchContacts();
  void Deliver(Collider& self, Collider& other, const PendingContact& c, bool selfIsA);

  // --- shared helpers ---
  bool Allowed(const Proxy& a, const Proxy& b) const {
    if (!a.live || !b.live) return false;
    if ((layerMasks[static_cast<std::size_t>(a.layer)] & b.layerBit) == 0) return false;
    if (a.body >= 0 && a.body == b.body) return false;
    if (a.trigger() || b.trigger()) return a.body >= 0 || b.body >= 0;
    return a.dynamic || b.dynamic;
  }
  static Proxy& ProxyOf(const btCollisionObject* o) { return *static_cast<Proxy*>(o->getUserPointer()); }
  ShapeInstance WorldShape(const ColliderRec& c) const;
  btTransform ObjectPose(const ColliderRec& c) const;    // own object, from the transform
  btTransform BodyPose(const BodyRec& b) const;          // body, from the transform
  void PushBodyFlags(BodyRec& b);
  void UpdateMass(BodyRec& b);
  void RebuildShape(BodyRec& b);
  void AddColliders(const Proxy& p, std::vector<ColliderRec*>& out);
  bool AnyReborn(const Proxy& p) const;
  std::span<Collider* const> Query(const ShapeInstance& shape, int layerMask);
  void SetGravity(Vector3 g);
  void ApplyGravitySetting(BodyRec& b);
  void AddForce(BodyRec& b, Vector3 force, Vector3 worldPoint, bool atPoint, ForceMode mode);
  // A body's motion, whether it is one of the balls or Bullet's.
  Vector3 Velocity(const BodyRec& b) const;
  Vector3 AngularVelocity(const BodyRec& b) const;
  void SetVelocity(BodyRec& b, Vector3 v);
  void SetAngularVelocity(BodyRec& b, Vector3 w);
  void WakeUp(BodyRec& b);
  void Sleep(BodyRec& b);
  bool IsSleeping(const BodyRec& b) const;
  // Balls: a body becomes one (it leaves Bullet's world) or stops being one (it joins it).
  bool WantsBall(const BodyRec& b) const;
  void MakeBall(BodyRec& b);
  void EndBall(BodyRec& b);
  void SyncBall(BodyRec& b, bool live, float dt);
  void AddObjects(const BodyRec& b, float dt);
  void AddTorque(BodyRec& b, Vector3 torque, ForceMode mode);
  void SetKinematic(BodyRec& b, bool kinematic);
  void SetWorldPose(Transform& t, Vector3 position, Quaternion rotation);

  PhysicsWorld& owner;
  PhysicsSettings settings;
  JobSystem alone{1};
  JobSystem* jobs = &alone;
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;  // our Dispatcher (world.cpp)
  std::unique_ptr<btBroadphaseInterface> broadphase;
  SweepAndPrune* sweep = nullptr;  // the broadphase, when it is sweep and prune
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> dynamics;
  std::unique_ptr<btOverlapFilterCallback> filter;
  std::unique_ptr<btCollisionAlgorithmCreateFunc> sphereBox, boxSphere;
  std::unique_ptr<SphereContactFuncs> sphereContacts;

  std::vector<std::unique_ptr<ColliderRec>> colliders;
  std::vector<int> freeColliders;
  std::vector<std::unique_ptr<BodyRec>> bodies;
  std::vector<int> freeBodies;
  std::uint32_t nextColliderId = 1;
  bool topologyDirty = true;
  Engine* host = nullptr;                   // the engine it was made in, if any
  std::uint64_t parentChangesSeen = ~0ull;  // its parentChanges() when the parents were last looked at
  bool refreshAll = false;
  bool timeSteps = false;
  StepTimes stepTimes;
  int rebornCount = 0;  // colliders switched off and on again since the last step

  Vector3 gravity{0.f, -9.81f, 0.f};
  std::array<std::uint32_t, 32> layerMasks{};

  // Per-step scratch, reused.
  std::vector<std::pair<const Proxy*, const Proxy*>> triggerCandidates;
  std::vector<btCollisionObject*> refreshList;
  int unionFindRoom = 0;  // objects the island finder has room for
  std::vector<ColliderRec*> scratchA, scratchB, queryCandidates;
  std::vector<int> bodyTriggers;
  std::vector<PendingContact> contacts;
  std::vector<Collider*> queryResults;
  std::vector<std::pair<std::uint32_t, Collider*>> querySort;
  PairSet touching[2];  // trigger overlaps of this step and the previous one
  Balls balls;
  std::vector<BallObject> ballObjects;  // this step's colliders of Bullet's, as the balls meet them
  bool ballGrid = false;  // settings allow balls outside Bullet
  int current = 0;
  std::uint32_t stepCount = 0;
  struct ParentCache {
    const Transform* parent = nullptr;
    std::uint64_t stamp = 0;
    Matrix4 inverse{1.f};
    Quaternion inverseRotation = QuaternionIdentity();
  } parentCache;
};

// The collider's shape from its transform as it stands now (not Bullet's last pose).
ShapeInstance CurrentShapeOf(const Collider& c);

}  // namespace engine::physics_detail
