// PhysicsWorld (the system) and the static Physics facade over the current engine's world.
#include <algorithm>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/physics/detail/world_impl.hpp"
#include "engine/physics/physics.hpp"

namespace engine {

using physics_detail::ShapeInstance;

// World takes *this while this object is still being built; its constructor does no more with it
// than store it as owner.
PhysicsWorld::PhysicsWorld(PhysicsSettings settings)
    : world_(std::make_unique<physics_detail::World>(*this, settings)) {}

// Defined here because the header only forward-declares World, and unique_ptr needs the full type
// to delete it. World's destructor resets world_ and slot_ in every collider and body still
// registered, so those may outlive the system.
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::Current() {
  Engine* e = Engine::Current();
  return e ? e->GetSystem<PhysicsWorld>() : nullptr;
}

// Step returns at once for a dt that is zero, negative or not finite, so such a call raises no
// events either.
void PhysicsWorld::OnFixedStep(float dt) { world_->Step(dt); }
void PhysicsWorld::OnSceneLoaded() { world_->Prepare(); }

void PhysicsWorld::TimeSteps(bool on) {
  world_->timeSteps = on;
  // Switching on while already on also starts again from zero; switching off keeps the totals to
  // be read.
  if (on) world_->stepTimes = {};
}
const StepTimes& PhysicsWorld::stepTimes() const { return world_->stepTimes; }

Vector3 PhysicsWorld::gravity() const { return world_->gravity; }
void PhysicsWorld::SetGravity(Vector3 g) { world_->SetGravity(g); }

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  // Besides rejecting unknown layers, this keeps the shifts below 32, past which they are
  // undefined.
  if (a < 0 || a > 31 || b < 0 || b > 31) return;
  auto& m = world_->layerMasks;
  const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
  // Both rows change so the table stays symmetric: ignoring 3 and 5 clears bit 5 of row 3 and bit
  // 3 of row 5. GetIgnoreLayerCollision relies on this, as it reads only row a.
  if (ignore) {
    m[ua] &= ~(1u << b);
    m[ub] &= ~(1u << a);
  } else {
    m[ua] |= 1u << b;
    m[ub] |= 1u << a;
    // A pair refused while it formed does not come back by itself, so the next step looks again at
    // every live object. Ignoring needs no such pass, since the dispatcher checks the pairs it
    // already has.
    world_->refreshAll = true;
  }
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (world_->layerMasks[static_cast<std::size_t>(a)] & (1u << b)) == 0;
}

std::span<Collider* const> PhysicsWorld::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion rotation,
                                                    int layerMask) {
  // Bad input still empties the shared results, as any query does, so a span from an earlier query
  // ends here too.
  if (!physics_detail::IsFinite(center) || !physics_detail::IsFinite(halfExtents) || !physics_detail::IsFinite(rotation)) {
    world_->queryResults.clear();
    return {};
  }
  ShapeInstance s;
  s.type = ShapeType::Box;
  s.center = center;
  // Normalised so that a quaternion of another length does not scale the axes; negative extents
  // are folded below, (-1, 2, 3) becoming (1, 2, 3).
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
  // Slots can be empty, so the vector's size would count too many.
  return static_cast<int>(std::count_if(world_->bodies.begin(), world_->bodies.end(), [](const auto& b) { return b != nullptr; }));
}
int PhysicsWorld::colliderCount() const {
  return static_cast<int>(
      std::count_if(world_->colliders.begin(), world_->colliders.end(), [](const auto& c) { return c != nullptr; }));
}
int PhysicsWorld::contactManifoldCount() const {
  // Bullet's count includes manifolds that hold no contact points at the moment; the balls'
  // contacts are kept outside the dispatcher and added here.
  return world_->dispatcher->getNumManifolds() + static_cast<int>(world_->balls.contactCount());
}
int PhysicsWorld::triggerOverlapCount() const {
  return static_cast<int>(world_->touching[static_cast<std::size_t>(world_->current)].size());
}

// Without a current world the facade falls back to fixed answers: this gravity, no ignored layers
// and empty overlaps, while the setters do nothing.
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
