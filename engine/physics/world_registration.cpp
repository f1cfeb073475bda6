// Registration of colliders and bodies, how colliders group into bodies, and the body set-up
// that follows from the components (shape, mass, gravity, kinematic switch, forces).
#include <algorithm>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/gameobject.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/detail/world_impl.hpp"

namespace engine::physics_detail {

namespace {
// A free slot of a record table, reused first so the tables stay dense.
template <class Rec>
int TakeSlot(std::vector<std::unique_ptr<Rec>>& table, std::vector<int>& free) {
  if (free.empty()) {
    table.emplace_back();
    return static_cast<int>(table.size()) - 1;
  }
  // The slot freed last goes out first: with free = {4, 2} it returns 2 and leaves {4}. The entry
  // stays null until the caller stores its record there.
  const int slot = free.back();
  free.pop_back();
  return slot;
}
}  // namespace

int World::RegisterCollider(Collider* c) {
  const int slot = TakeSlot(colliders, freeColliders);
  auto rec = std::make_unique<ColliderRec>();
  rec->collider = c;
  // Slots are reused after UnregisterCollider, while this number counts on, so a later collider in
  // the same slot gets a different id.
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
  // Bullet's world holds a plain pointer to an object the record owns, so it must leave the world
  // before the record is reset below.
  if (c->object && c->inWorld) dynamics->removeCollisionObject(c->object.get());
  // A body may be using this shape: take it away now, before the shape goes.
  if (BodyRec* b = body(c->body)) {
    if (b->ball >= 0) EndBall(*b);  // a ball without its sphere is one no more
    btCollisionShape* shape = b->body->getCollisionShape();
    // The body uses the shape either directly or as a child of its compound. The compound is
    // emptied whole; RebuildShape puts the remaining parts back.
    if (shape == c->shape.get() || (b->compound && shape == b->compound.get())) {
      if (b->compound) {
        while (b->compound->getNumChildShapes() > 0) b->compound->removeChildShapeByIndex(b->compound->getNumChildShapes() - 1);
      }
      // The empty shape keeps the body pointing at something valid until the next RebuildShape.
      b->body->setCollisionShape(b->empty.get());
      if (b->inWorld && b->body->getBroadphaseHandle()) {
        // Overlapping pairs cache collision algorithms made for the old shape, so they are dropped
        // along with it.
        broadphase->getOverlappingPairCache()->cleanProxyFromPairs(b->body->getBroadphaseHandle(), dispatcher.get());
      }
    }
    b->shapeDirty = true;
  }
  colliders[static_cast<std::size_t>(slot)].reset();
  freeColliders.push_back(slot);
  // The body's members still name this slot, and RebuildShape looks members up without a null
  // check, so ResolveTopology has to run before the next SyncBodies.
  topologyDirty = true;
}

// The body starts with mass 1 and an empty shape, outside Bullet's world. SyncBodies gives it its
// real shape and mass and adds it, or turns it into a ball.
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
  // The proxy sits inside the heap-allocated record, so this pointer stays good when the record
  // moves into the table and when the table grows.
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
  if (b->ball >= 0) balls.Remove(b->ball);
  for (auto& c : colliders) {
    // The slot may go to another body next. Without the -1, ResolveTopology would see the same
    // number and take the collider as unchanged.
    if (c && c->body == slot) c->body = -1;
  }
  bodies[static_cast<std::size_t>(slot)].reset();
  freeBodies.push_back(slot);
  topologyDirty = true;
}

void World::ResolveTopology() {
  // A look at every collider's parent is a cache miss each: only after a transform got a new
  // parent (colliders made since then mark the topology themselves).
  const std::uint64_t changes = host ? host->parentChanges() : ~0ull;
  // Without a host there is no change count to go by, so the parents are compared on each call.
  if (!host || changes != parentChangesSeen) {
    parentChangesSeen = changes;
    for (auto& c : colliders) {
      if (c && c->collider->transform().parent() != c->parent) topologyDirty = true;
    }
  }
  if (!topologyDirty) return;
  topologyDirty = false;
  for (auto& b : bodies) {
    if (!b) continue;
    // Member lists are refilled from nothing below, in collider slot order, so each body has to
    // rebuild its shape even if its parts turn out the same.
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
    // A Rigidbody registered in another world counts as none, and the collider is then static
    // here.
    int b = (rb && rb->world_ == &owner) ? rb->slot_ : -1;
    ProxyKind kind = col.isTrigger() ? (b >= 0 ? ProxyKind::BodyTrigger : ProxyKind::StaticTrigger)
                                     : (b >= 0 ? ProxyKind::Body : ProxyKind::Static);
    // Colliders whose kind and body stay the same keep their object and their place in the world;
    // the rest start over.
    if (!c.resolved || kind != c.proxy.kind || b != c.body) {
      c.resolved = true;
      c.body = b;
      c.proxy.body = b;
      c.proxy.kind = kind;
      // Values that do not match the current ones make the next SyncColliders work out size,
      // offset and layer again.
      c.stamp = ~0ull;
      c.layer = -1;
      c.compoundIndex = -1;
      // A solid part of a body collides through the body's shape. Triggers and static colliders
      // need a collision object of their own, which is kept for reuse if the collider later joins
      // a body.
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
      // SyncColliders sets contact flags when liveness changes, so a collider that turns from
      // static to trigger has to look newly shown to get the right ones.
      c.proxy.live = false;
    }
    if (kind == ProxyKind::Body) bodies[static_cast<std::size_t>(b)]->members.push_back(c.proxy.slot);
    if (kind == ProxyKind::BodyTrigger) bodyTriggers.push_back(c.proxy.slot);
  }
}

// The body gets one of three shapes: its one collider's own, a compound of the enabled parts, or
// the empty one when there are none.
void World::RebuildShape(BodyRec& b) {
  b.shapeDirty = false;
  // Inertia follows from the shape, so SyncBodies calls UpdateMass after this.
  b.massDirty = true;
  // The direct use of a shape needs the collider on the body's own object, where both share one
  // transform and differ by the offset alone. A lone collider on a child object goes into a
  // compound.
  b.single = b.members.size() == 1 &&
             &colliders[static_cast<std::size_t>(b.members[0])]->collider->gameObject() == &b.rb->gameObject();
  btCollisionShape* target = b.empty.get();
  b.children.clear();
  if (b.single) {
    ColliderRec& m = *colliders[static_cast<std::size_t>(b.members[0])];
    target = m.shape.get();
    // Bullet's body origin sits at the collider's centre: transform at (0, 0, 0) with offset (0,
    // 1, 0) puts it at (0, 1, 0). A new offset moves that origin, so the pose must be set again
    // from the transform.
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
      // Disabled parts stay members but get no child, marked by index -1. SyncColliders marks the
      // shape dirty when one is switched on or off.
      if (!m.collider->isActiveAndEnabled()) continue;
      const Transform& mt = m.collider->transform();
      const Quaternion mr = mt.rotation();
      // Position relative to the body without its scale, as sizes and offsets are in world units
      // already. Unrotated, with the body at (10, 0, 0), the part at (12, 0, 0) and offset (0, 1,
      // 0), this gives (2, 1, 0).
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
  // The compound keeps its address while its children change, so comparing pointers would miss a
  // rebuild; it is set again each time.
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
  // The raw mass is kept, not the clamped one, because SyncBodies compares it with the component
  // to notice a change.
  b.mass = rb.mass;
  b.freezeRotation = rb.freezeRotation;
  int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (b.kinematic) {
    body.setMassProps(0.f, btVector3(0, 0, 0));
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  } else {
    // The inverse mass must stay finite and above zero: a mass of 0 becomes 1e-5, and NaN or
    // infinity becomes 1.
    float m = std::isfinite(rb.mass) ? std::clamp(rb.mass, 1e-5f, 1e9f) : 1.f;
    btVector3 inertia(0.1f * m, 0.1f * m, 0.1f * m);
    const btCollisionShape* shape = body.getCollisionShape();
    // The empty shape gives no useful inertia, so a body without parts keeps the 0.1 * m from
    // above: 0.2 on each axis for mass 2.
    if (shape != b.empty.get()) shape->calculateLocalInertia(m, inertia);
    body.setMassProps(m, inertia);
  }
  // Bullet marks massless bodies static; a kinematic body stays in the list of moving ones.
  body.setCollisionFlags(flags);
  body.setAngularFactor(b.freezeRotation ? 0.f : 1.f);
  if (b.freezeRotation) body.setAngularVelocity(btVector3(0, 0, 0));
  body.updateInertiaTensor();
  // Bullet stores gravity as a force, acceleration times mass, so it has to be set again once the
  // mass is new.
  ApplyGravitySetting(b);
}

void World::ApplyGravitySetting(BodyRec& b) {
  b.useGravity = b.rb->useGravity;
  btRigidBody& body = *b.body;
  if (b.useGravity && !b.kinematic) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(ToBt(gravity));
  } else {
    // The flag keeps Bullet from handing the world's gravity back when the body is added or the
    // world's gravity changes.
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
}

void World::SetGravity(Vector3 g) {
  if (!IsFinite(g)) return;
  gravity = g;
  dynamics->setGravity(ToBt(g));
  // Bullet passes new gravity to active bodies in its world; this loop also reaches sleeping ones
  // and those not added yet. Balls pick the value up in SyncBall.
  for (auto& b : bodies) {
    if (b) ApplyGravitySetting(*b);
  }
}

void World::PushBodyFlags(BodyRec& b) {
  btRigidBody& body = *b.body;
  int flags = body.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  // A hidden body stays in the world, and this flag stops its contacts from pushing anything. The
  // static and kinematic bits set by UpdateMass are left as they are.
  if (!b.proxy.live) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body.setCollisionFlags(flags);
}

// --- forces -----------------------------------------------------------------------------------

void World::AddForce(BodyRec& b, Vector3 force, Vector3 worldPoint, bool atPoint, ForceMode mode) {
  // One NaN would spread through velocities and poses, so the whole call is dropped. The point is
  // checked even when atPoint is false.
  if (b.kinematic || !IsFinite(force) || !IsFinite(worldPoint)) return;
  if (b.ball >= 0) {
    Ball& ball = balls.at(b.ball);
    const float mass = 1.f / ball.invMass;
    const Vector3 rel = atPoint ? worldPoint - b.rb->worldCenterOfMass() : Vector3(0.f);
    switch (mode) {
      case ForceMode::Force:
      case ForceMode::Acceleration: {
        // These two modes gather until the step. An acceleration is scaled by mass so that the
        // mass cancels out: 3 on a ball of mass 2 adds a force of 6.
        const Vector3 f = mode == ForceMode::Force ? force : force * mass;
        ball.force += f;
        if (atPoint) ball.torque += glm::cross(rel, f) * ball.angularFactor;
        break;
      }
      case ForceMode::Impulse:
      case ForceMode::VelocityChange: {
        const Vector3 j = mode == ForceMode::Impulse ? force : force * mass;
        ball.velocity += j * ball.invMass;
        // No angularFactor here, unlike the torque above: SyncBall has already put it into
        // invInertia, which is 0 for frozen rotation.
        if (atPoint) ball.spin += glm::cross(rel, j) * ball.invInertia;
        break;
      }
    }
    balls.Wake(b.ball);
    return;
  }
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
  // Waking does not lift DISABLE_SIMULATION, so a hidden body stays out of the simulation.
  body.activate(true);
}

void World::AddTorque(BodyRec& b, Vector3 torque, ForceMode mode) {
  if (b.kinematic || !IsFinite(torque)) return;
  if (b.ball >= 0) {
    Ball& ball = balls.at(b.ball);
    switch (mode) {
      case ForceMode::Force:
        ball.torque += torque * ball.angularFactor;
        break;
      case ForceMode::Impulse:
        ball.spin += torque * ball.invInertia;
        break;
      case ForceMode::Acceleration:
        // Goes straight into the spin rather than the gathered torque, so the time step is applied
        // here: 10 over a step of 0.02 adds 0.2, whatever the inertia.
        ball.spin += torque * (ball.angularFactor * Time::fixedDeltaTime);
        break;
      case ForceMode::VelocityChange:
        ball.spin += torque * ball.angularFactor;
        break;
    }
    balls.Wake(b.ball);
    return;
  }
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

Vector3 World::Velocity(const BodyRec& b) const {
  // While a body is a ball its motion lives in the ball; the Bullet body holds old values until
  // EndBall copies the motion back.
  return b.ball >= 0 ? balls.at(b.ball).velocity : FromBt(b.body->getLinearVelocity());
}

Vector3 World::AngularVelocity(const BodyRec& b) const {
  return b.ball >= 0 ? balls.at(b.ball).spin : FromBt(b.body->getAngularVelocity());
}

void World::SetVelocity(BodyRec& b, Vector3 v) {
  if (b.kinematic || !IsFinite(v)) return;
  if (b.ball >= 0) {
    balls.at(b.ball).velocity = v;
    balls.Wake(b.ball);
    return;
  }
  // The factor drops motion along locked axes, as Bullet's setter does not apply it.
  b.body->setLinearVelocity(ToBt(v) * b.body->getLinearFactor());
  b.body->activate(true);
}

void World::SetAngularVelocity(BodyRec& b, Vector3 w) {
  if (b.kinematic || !IsFinite(w)) return;
  if (b.ball >= 0) {
    Ball& ball = balls.at(b.ball);
    ball.spin = w * ball.angularFactor;
    balls.Wake(b.ball);
    return;
  }
  b.body->setAngularVelocity(ToBt(w) * b.body->getAngularFactor());
  b.body->activate(true);
}

void World::WakeUp(BodyRec& b) {
  if (b.ball >= 0) {
    balls.Wake(b.ball);
  } else {
    b.body->activate(true);
  }
}

void World::Sleep(BodyRec& b) {
  if (b.kinematic || !b.live) return;
  if (b.ball >= 0) {
    balls.PutToSleep(b.ball);
    return;
  }
  // Cleared so that the body does not resume its old motion when something wakes it.
  b.body->setLinearVelocity(btVector3(0, 0, 0));
  b.body->setAngularVelocity(btVector3(0, 0, 0));
  b.body->setActivationState(ISLAND_SLEEPING);
}

bool World::IsSleeping(const BodyRec& b) const {
  if (b.ball >= 0) return balls.at(b.ball).activity == BallActivity::Sleeping;
  // A hidden body is in DISABLE_SIMULATION and so counts as not sleeping.
  return b.body->getActivationState() == ISLAND_SLEEPING;
}

void World::SetKinematic(BodyRec& b, bool kinematic) {
  if (b.kinematic == kinematic) return;
  b.kinematic = kinematic;
  b.proxy.dynamic = !kinematic;
  // The ball lasts until the next SyncBodies, where EndBall copies its motion to the Bullet body.
  // Unless cleared here, the old velocity would come back with it.
  if (b.ball >= 0) {
    Ball& ball = balls.at(b.ball);
    ball.velocity = ball.spin = ball.force = ball.torque = Vector3(0.f);
  }
  btRigidBody& body = *b.body;
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.clearForces();
  // Reads b.kinematic, so it has to come after the switch above.
  UpdateMass(b);
  if (b.live) {
    // Kinematic bodies must not fall asleep. The force variant is needed because
    // setActivationState cannot leave DISABLE_DEACTIVATION.
    body.forceActivationState(kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    body.setDeactivationTime(0.f);
    if (b.proxy.live && b.inWorld) refreshList.push_back(&body);
  }
  // The next sync then places the body as a jump, so a kinematic one gets no speed from the
  // distance to its last pose.
  b.teleport = true;
}

}  // namespace engine::physics_detail
