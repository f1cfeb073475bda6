#pragma once
// The physics system: one Bullet world per engine, stepped once per fixed step.
//
// OnFixedStep(dt): pushes moved colliders, kinematic bodies and dynamic bodies the game moved to
// Bullet, runs one Bullet step, writes dynamic bodies back to their transforms, then raises
// OnTriggerEnter and OnCollisionEnter on both sides, outside Bullet's callbacks.
#include <memory>
#include <span>

#include "engine/core/math.hpp"
#include "engine/core/system.hpp"

namespace engine {

class Collider;
namespace physics_detail {
struct World;
}

// Where the steps' time went on the thread that steps, summed over the steps timed: the sync of
// the components before a step, the balls' search (the grid and the contact cache on this
// thread, the slabs with the workers), the solve, the poses written back and the contact events.
struct StepTimes {
  double sync = 0, search = 0, solve = 0, writeBack = 0, events = 0;  // seconds
  int steps = 0;
};

enum class BroadphaseKind { SweepAndPrune, DynamicTree };
// Bullet's general convex test, Bullet's sphere-box test, or our one-point sphere contacts.
enum class SphereContacts { Convex, BulletSphereBox, OnePoint };

// World set-up. The defaults are the tuned ones (see engine/physics/README.md).
struct PhysicsSettings {
  BroadphaseKind broadphase = BroadphaseKind::SweepAndPrune;
  // Sweep-and-prune quantises positions inside these bounds; objects outside still work, slower.
  Vector3 worldMin{-500.f, -500.f, -500.f};
  Vector3 worldMax{500.f, 500.f, 1000.f};
  int maxObjects = 8192;
  int solverIterations = 6;
  bool splitImpulse = false;
  SphereContacts sphereContacts = SphereContacts::OnePoint;
  // Bounds swept over the step's predicted motion (Bullet's default) find more pairs early.
  bool sweptBounds = false;
  // Solve each island on its own (Bullet's default) rather than all contacts in one batch.
  bool splitIslands = false;
  // Contacts between two dynamic balls found on a grid of our own and solved in Bullet's
  // iterations, outside Bullet's pair cache. Needs OnePoint contacts and one batch.
  bool ballGrid = true;
  // A body sleeps after 2 s below both speeds.
  float sleepLinearSpeed = 0.1f;
  float sleepAngularSpeed = 0.1f;
  // Hidden colliders (without a body) and hidden bodies that join Bullet's world per step, each:
  // a scene's hidden pools and props join over a few steps instead of one long one. One shown
  // before its turn joins at once.
  int hiddenJoiningPerStep = 64;
  // Contact caches made up front, so a crowded tube allocates nothing per step.
  int manifoldPool = 8192;
  int algorithmPool = 16384;
};

class PhysicsWorld final : public System {
 public:
  explicit PhysicsWorld(PhysicsSettings settings = {});
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The current engine's world, or null.
  static PhysicsWorld* Current();

  void OnFixedStep(float dt) override;
  // Every collider and body of the new scene goes into the Bullet world now, in the load, rather
  // than in the first step of play.
  void OnSceneLoaded() override;

  Vector3 gravity() const;
  void SetGravity(Vector3 g);
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;
  std::span<Collider* const> OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion rotation, int layerMask);
  std::span<Collider* const> OverlapSphere(Vector3 center, float radius, int layerMask);

  // Counters for tests and benchmarks.
  int bodyCount() const;
  int colliderCount() const;
  int contactManifoldCount() const;
  int triggerOverlapCount() const;  // collider pairs overlapping a trigger at the last step
  // For benchmarks: steps are timed while on (from zero each time it is switched on); an untimed
  // step reads no clock.
  void TimeSteps(bool on);
  const StepTimes& stepTimes() const;

  physics_detail::World& detail() { return *world_; }

 private:
  std::unique_ptr<physics_detail::World> world_;
};

}  // namespace engine
