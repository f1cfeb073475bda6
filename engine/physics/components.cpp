// The physics components: settings live on the component, simulation state in the world's
// records. Components register with the current engine's world when they are made, so that
// pooled copies made hidden are known to Bullet before they are first shown.
#include <algorithm>
#include <cmath>

#include "engine/core/gameobject.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/detail/world_impl.hpp"
#include "engine/physics/physics.hpp"

namespace engine {

using physics_detail::FromBt;
using physics_detail::IsFinite;
using physics_detail::ToBt;

namespace physics_detail {

// Built from the transform at the moment of the call, not from the world's record, so ClosestPoint
// and bounds follow an object that moved since the last step. The casts rely on each subclass
// passing its own ShapeType to the Collider constructor.
ShapeInstance CurrentShapeOf(const Collider& c) {
  const Transform& t = c.transform();
  const Vector3 lossy = t.lossyScale();
  ShapeInstance s;
  s.type = c.shapeType();
  s.axes = glm::mat3_cast(t.rotation());
  if (s.type == ShapeType::Sphere) {
    const auto& sphere = static_cast<const SphereCollider&>(c);
    s.center = t.TransformPoint(sphere.center);
    s.radius = physics_detail::WorldRadius(sphere.radius(), lossy);
  } else {
    const auto& box = static_cast<const BoxCollider&>(c);
    s.center = t.TransformPoint(box.center());
    s.half = physics_detail::WorldHalfExtents(box.size(), lossy);
  }
  return s;
}

}  // namespace physics_detail

namespace {
// A component joins the current engine's world once, and leaves it when it goes.
template <class C>
void Join(C* self, PhysicsWorld*& world, std::int32_t& slot, int (physics_detail::World::*add)(C*)) {
  // The constructor, Awake and OnEnable all end up here, and a held slot turns the repeats into
  // no-ops. With no current world the slot stays -1, so the next of those calls tries again.
  if (slot >= 0) return;
  world = PhysicsWorld::Current();
  if (world) slot = (world->detail().*add)(self);
}
void Leave(PhysicsWorld*& world, std::int32_t& slot, void (physics_detail::World::*remove)(int)) {
  if (world && slot >= 0) (world->detail().*remove)(slot);
  // Clearing both makes a second call harmless: OnDestroy may already have left the world when the
  // destructor runs.
  world = nullptr;
  slot = -1;
}
}  // namespace

// --- Collider -------------------------------------------------------------------------------------

Collider::Collider(ShapeType type) : type_(type) { Register(); }

Collider::Collider(const Collider& o)
    : Behaviour(o), friction(o.friction), bounciness(o.bounciness), type_(o.type_), trigger_(o.trigger_) {
  // world_ and slot_ are not copied, so the copy gets a slot of its own. The sphere or box members
  // are not constructed yet at this point, so registration must not read the size.
  Register();
}

Collider::~Collider() { Unregister(); }

void Collider::Register() { Join(this, world_, slot_, &physics_detail::World::RegisterCollider); }
void Collider::Unregister() { Leave(world_, slot_, &physics_detail::World::UnregisterCollider); }

void Collider::Awake() { Register(); }
void Collider::OnEnable() { Register(); }
void Collider::OnDisable() {
  if (world_) {
    // The collider keeps its slot while disabled; only the flag tells the world. Unregistering is
    // left to OnDestroy and the destructor.
    if (auto* rec = world_->detail().collider(slot_)) rec->switchedOff = true;
  }
}
void Collider::OnDestroy() { Unregister(); }

void Collider::MarkShapeDirty() {
  if (world_) {
    if (auto* rec = world_->detail().collider(slot_)) rec->shapeDirty = true;
  }
}

void Collider::SetTrigger(bool value) {
  if (trigger_ == value) return;
  trigger_ = value;
  if (world_) world_->detail().MarkTopology();
}

Rigidbody* Collider::attachedRigidbody() const { return gameObject().GetComponentInParent<Rigidbody>(); }

Vector3 Collider::ClosestPoint(Vector3 point) const {
  // A NaN or infinite point comes back unchanged instead of entering the shape maths.
  if (!IsFinite(point)) return point;
  return physics_detail::ClosestPoint(physics_detail::CurrentShapeOf(*this), point);
}

Bounds Collider::bounds() const { return physics_detail::BoundsOf(physics_detail::CurrentShapeOf(*this)); }

void SphereCollider::SetRadius(float r) {
  // The finite test is needed because NaN passes both comparisons. Zero is a valid radius, and an
  // unchanged one does not mark the shape dirty.
  if (!std::isfinite(r) || r < 0.f || r == radius_) return;
  radius_ = r;
  MarkShapeDirty();
}

void BoxCollider::SetCenter(Vector3 c) {
  if (!IsFinite(c) || c == center_) return;
  center_ = c;
  MarkShapeDirty();
}

void BoxCollider::SetSize(Vector3 s) {
  if (!IsFinite(s) || s == size_) return;
  // Edge lengths are stored without sign, so (-2, 1, 1) becomes (2, 1, 1).
  size_ = glm::abs(s);
  MarkShapeDirty();
}

// --- Rigidbody ------------------------------------------------------------------------------------

namespace {
// Null while the body has no record. The methods below then do nothing when setting, and report
// zero velocity, the transform's position or not sleeping when asked.
physics_detail::BodyRec* Rec(PhysicsWorld* w, int slot) { return w ? w->detail().body(slot) : nullptr; }
}  // namespace

Rigidbody::Rigidbody() { Register(); }

// Only settings are copied. Velocity lives in the world's record, so a copy does not inherit the
// motion of its source.
Rigidbody::Rigidbody(const Rigidbody& o)
    : Behaviour(o),
      mass(o.mass),
      drag(o.drag),
      angularDrag(o.angularDrag),
      useGravity(o.useGravity),
      freezeRotation(o.freezeRotation),
      kinematic_(o.kinematic_) {
  Register();
}

Rigidbody::~Rigidbody() { Unregister(); }

void Rigidbody::Register() { Join(this, world_, slot_, &physics_detail::World::RegisterBody); }
void Rigidbody::Unregister() { Leave(world_, slot_, &physics_detail::World::UnregisterBody); }

void Rigidbody::Awake() { Register(); }
void Rigidbody::OnEnable() { Register(); }
void Rigidbody::OnDisable() {}
void Rigidbody::OnDestroy() { Unregister(); }

void Rigidbody::SetKinematic(bool value) {
  if (kinematic_ == value) return;
  // Stored on the component even without a record, since copying and AddExplosionForce read it
  // from here.
  kinematic_ = value;
  if (auto* b = Rec(world_, slot_)) world_->detail().SetKinematic(*b, value);
}

Vector3 Rigidbody::velocity() const {
  auto* b = Rec(world_, slot_);
  return b ? world_->detail().Velocity(*b) : Vector3(0.f);
}

void Rigidbody::SetVelocity(Vector3 v) {
  if (auto* b = Rec(world_, slot_)) world_->detail().SetVelocity(*b, v);
}

Vector3 Rigidbody::angularVelocity() const {
  auto* b = Rec(world_, slot_);
  return b ? world_->detail().AngularVelocity(*b) : Vector3(0.f);
}

void Rigidbody::SetAngularVelocity(Vector3 w) {
  if (auto* b = Rec(world_, slot_)) world_->detail().SetAngularVelocity(*b, w);
}

Vector3 Rigidbody::position() const { return transform().position(); }
Quaternion Rigidbody::rotation() const { return transform().rotation(); }

Vector3 Rigidbody::worldCenterOfMass() const {
  auto* b = Rec(world_, slot_);
  // The offset is turned but not scaled: (0, 1, 0) on an object rotated 90 degrees about z lands
  // at position + (-1, 0, 0).
  if (b && b->single) return transform().position() + transform().rotation() * b->comOffset;
  return transform().position();
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (auto* b = Rec(world_, slot_)) world_->detail().AddForce(*b, force, Vector3(0.f), false, mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
  if (auto* b = Rec(world_, slot_)) world_->detail().AddForce(*b, force, position, true, mode);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (auto* b = Rec(world_, slot_)) world_->detail().AddTorque(*b, torque, mode);
}

// The force acts at the body's collider point nearest the explosion (its centre of mass when the
// explosion is inside), along the line from the explosion centre lowered by `upwardsModifier`,
// scaled by 1 - distance / radius (full force at radius 0); nothing beyond the radius.
void Rigidbody::AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier,
                                  ForceMode mode) {
  auto* b = Rec(world_, slot_);
  // Non-finite input has to stop here, because a NaN distance or radius would pass the range test
  // below: comparisons with NaN are false.
  if (!b || kinematic_ || !std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
      !IsFinite(position)) {
    return;
  }
  const Vector3 com = worldCenterOfMass();
  Vector3 point = com;
  // The centre of mass is the first candidate, so a body with no enabled collider is still pushed,
  // and a collider point wins only when it is nearer.
  float distance = glm::length(com - position);
  bool inside = false;
  auto& world = world_->detail();
  for (int slot : b->members) {
    auto* c = world.collider(slot);
    if (!c || !c->collider->isActiveAndEnabled()) continue;
    const Vector3 p = c->collider->ClosestPoint(position);
    const float d = glm::length(p - position);
    // ClosestPoint returns its argument for a point within the shape, so zero distance means the
    // explosion is inside this collider.
    if (d <= 0.f) {
      inside = true;
      break;
    }
    if (d < distance) {
      distance = d;
      point = p;
    }
  }
  // An earlier member may have moved the point to its own surface, so both values are reset for
  // full force.
  if (inside) {
    point = com;
    distance = 0.f;
  }
  radius = std::fabs(radius);
  if (radius > 0.f && distance > radius) return;
  // Only the direction uses the lowered centre; distance is still from the real one. With the
  // explosion at the origin, the point at (3, 0, 0), modifier 3, radius 10 and force 100, the
  // direction is (0.71, 0.71, 0) and the scale 0.7, giving a push of 70.
  const Vector3 dir = SafeNormalize(point - (position - Vector3(0.f, upwardsModifier, 0.f)));
  // No direction exists when the point coincides with the lowered centre, as for an explosion
  // exactly at the centre of mass with modifier 0.
  if (dir == Vector3(0.f)) return;
  const float scale = radius > 0.f ? 1.f - distance / radius : 1.f;
  world.AddForce(*b, dir * (force * scale), point, true, mode);
}

void Rigidbody::WakeUp() {
  if (auto* b = Rec(world_, slot_)) world_->detail().WakeUp(*b);
}

void Rigidbody::Sleep() {
  if (auto* b = Rec(world_, slot_)) world_->detail().Sleep(*b);
}

bool Rigidbody::IsSleeping() const {
  auto* b = Rec(world_, slot_);
  return b && world_->detail().IsSleeping(*b);
}

}  // namespace engine
