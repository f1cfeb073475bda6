// Pose sync: what the game changed goes to Bullet before the step (colliders, bodies, drag),
// and dynamic bodies write their poses back to their transforms after it.
#include <algorithm>
#include <cmath>

#include "engine/core/gameobject.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/detail/world_impl.hpp"

namespace engine::physics_detail {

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

namespace {
template <class T>
void Keep(T& field, const T& value) {
  if (field != value) field = value;
}

// A collider of Bullet's as the balls meet it: its shape where it stands now.
BallObject ObjectFor(const ColliderRec& c, const btTransform& pose, ObjectKind kind, const Proxy& proxy) {
  BallObject o;
  o.pose = pose;
  o.kind = kind;
  o.proxy = &proxy;
  o.colliderId = c.id;
  o.colliderSlot = c.proxy.slot;
  o.friction = c.friction;
  o.restitution = c.bounciness;
  btVector3 min, max;
  c.shape->getAabb(pose, min, max);
  o.min = FromBt(min);
  o.max = FromBt(max);
  if (c.shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    o.sphere = true;
    o.radius = static_cast<const btSphereShape&>(*c.shape).getRadius();
    o.breaking = 1.7320508f * o.radius * gContactBreakingThreshold;  // its box's half diagonal
  } else {
    o.half = FromBt(static_cast<const btBoxShape&>(*c.shape).getHalfExtentsWithMargin());
    o.breaking = glm::length(o.half) * gContactBreakingThreshold;
  }
  o.center = FromBt(pose.getOrigin());
  return o;
}
}  // namespace

void World::SyncColliders() {
  rebornCount = 0;
  ballObjects.clear();
  // At most one entry a collider: room for every registered one grows in the first step after
  // they register (at load), not in a step of play that sees more of them live than any before.
  ballObjects.reserve(colliders.size());
  // Pairs to refresh: the colliders and bodies shown in one step, at most every one.
  if (refreshList.capacity() < colliders.size() + bodies.size()) refreshList.reserve(colliders.size() + bodies.size());
  int hiddenJoins = settings.hiddenJoiningPerStep;  // see SyncBodies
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
      if (!c.inWorld && !live && hiddenJoins-- <= 0) {  // joins on a later step; shown, at once
        c.proxy.live = false;
        c.live = false;
        c.stamp = stamp;
        continue;
      }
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
      if (live && ballGrid) {
        ballObjects.push_back(ObjectFor(c, o.getWorldTransform(), c.proxy.trigger() ? ObjectKind::Trigger : ObjectKind::Static, c.proxy));
      }
    } else {
      c.proxy.live = live;
    }
    c.live = live;
    c.stamp = stamp;
  }
}

void World::SyncBodies(float dt) {
  // Sweep and prune takes in an object at a cost that grows with the objects near it (a hidden
  // pool lies in one place), so hidden colliders and bodies join a few a step instead of a whole
  // scene in one step.
  int hiddenJoins = settings.hiddenJoiningPerStep;
  balls.Reserve(bodies.size());
  // New touches of a step: a crowd landing at once makes a few a body, so the room for them grows
  // as bodies register (at load), not in the step of play with more than any before.
  contacts.reserve(2 * bodies.size());
  for (auto& bp : bodies) {
    if (!bp) continue;
    BodyRec& b = *bp;
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    const bool live = rb.isActiveAndEnabled();
    // Its shape and mass are set up when it joins (a ball joins our set, not Bullet's world);
    // shown, it joins at once.
    if (!b.inWorld && b.ball < 0 && !live && hiddenJoins-- <= 0) continue;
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
    const bool ball = WantsBall(b);
    if (ball && b.ball < 0) MakeBall(b);
    if (!ball && b.ball >= 0) EndBall(b);
    if (b.ball >= 0) {
      SyncBall(b, live && collidable, dt);
      continue;
    }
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
    if (ballGrid && b.proxy.live) AddObjects(b, dt);
  }
}

// --- balls --------------------------------------------------------------------------------------

bool World::WantsBall(const BodyRec& b) const {
  if (!ballGrid || b.kinematic || !b.single) return false;
  return colliders[static_cast<std::size_t>(b.members[0])]->collider->shapeType() == ShapeType::Sphere;
}

// A body becomes one of the balls: its motion moves over and it leaves Bullet's world.
void World::MakeBall(BodyRec& b) {
  btRigidBody& body = *b.body;
  Ball ball;
  ball.velocity = FromBt(body.getLinearVelocity());
  ball.spin = FromBt(body.getAngularVelocity());
  ball.force = FromBt(body.getTotalForce());
  ball.torque = FromBt(body.getTotalTorque());
  ball.deactivation = body.getDeactivationTime();
  ball.body = b.proxy.slot;
  ball.proxy = &b.proxy;
  if (b.inWorld) {
    dynamics->removeRigidBody(&body);
    b.inWorld = false;
  }
  b.ball = balls.Add(ball);
  b.ballMass = -1.f;  // its mass and inertia are worked out at once
  if (body.getActivationState() == ISLAND_SLEEPING) balls.PutToSleep(b.ball);
  b.proxy.ball = true;
  b.proxy.sphereRadius = 0.f;
  b.live = false;
  b.teleport = true;
}

// It stops being one (turned kinematic, or its shape changed): back into Bullet's world with
// its motion, at the next lines of SyncBodies.
void World::EndBall(BodyRec& b) {
  const Ball& ball = balls.at(b.ball);
  btRigidBody& body = *b.body;
  body.setLinearVelocity(ToBt(ball.velocity));
  body.setAngularVelocity(ToBt(ball.spin));
  body.clearForces();
  body.applyCentralForce(ToBt(ball.force));
  body.applyTorque(ToBt(ball.torque));
  body.setWorldTransform(btTransform(ToBt(ball.rotation), ToBt(ball.position)));
  body.setDeactivationTime(ball.deactivation);
  balls.Remove(b.ball);
  b.ball = -1;
  b.proxy.ball = false;
  b.proxy.live = false;
  b.live = false;
  b.teleport = true;
}

// A ball's settings from its components, every step; moves the game made; drag.
void World::SyncBall(BodyRec& b, bool live, float dt) {
  Rigidbody& rb = *b.rb;
  Ball& ball = balls.at(b.ball);
  const ColliderRec& m = *colliders[static_cast<std::size_t>(b.members[0])];
  if (live != ball.live) {
    ball.live = live;
    balls.MarkLiveDirty();
    if (live) {
      // Shown: moving, from where the transform stands.
      ball.activity = BallActivity::Active;
      ball.deactivation = 0.f;
      b.teleport = true;
    }
  }
  b.live = rb.isActiveAndEnabled();
  b.proxy.live = live;
  b.proxy.dynamic = true;
  const int layer = rb.gameObject().layer();
  if (layer != b.layer) {
    b.layer = layer;
    b.proxy.layer = layer;
    b.proxy.layerBit = 1u << layer;
  }
  // Written only when they change: the ball was last written by the thread that moved it, and
  // its lines stay shared between the cores (not moved back and forth) while its settings hold.
  Keep(ball.layer, layer);
  Keep(ball.layerBit, b.proxy.layerBit);
  Keep(ball.colliderId, m.id);
  Keep(ball.colliderSlot, b.members[0]);
  Keep(ball.radius, m.radius);
  Keep(ball.friction, m.friction);
  Keep(ball.restitution, m.bounciness);
  if (b.mass != b.ballMass || ball.radius != b.ballRadius || b.freezeRotation != b.ballFrozen) {
    // A sphere's inertia, 0.4 m r^2, as Bullet's.
    b.ballMass = b.mass;
    b.ballRadius = ball.radius;
    b.ballFrozen = b.freezeRotation;
    const float mass = std::isfinite(b.mass) ? std::clamp(b.mass, 1e-5f, 1e9f) : 1.f;
    const float inertia = 0.4f * mass * ball.radius * ball.radius;
    ball.invMass = 1.f / mass;
    ball.angularFactor = b.freezeRotation ? 0.f : 1.f;
    ball.invInertia = inertia > 0.f ? ball.angularFactor / inertia : 0.f;
    if (b.freezeRotation) ball.spin = Vector3(0.f);
  }
  Keep(ball.gravity, b.useGravity ? gravity : Vector3(0.f));
  if (!live) return;
  const std::uint64_t stamp = rb.transform().changeStamp();
  if (b.teleport || stamp != b.stamp) {
    // Placed by the game: it jumps there, keeps its velocity and wakes.
    const Transform& t = rb.transform();
    const Vector3 p = t.position();
    const Quaternion q = t.rotation();
    if (IsFinite(p) && IsFinite(q)) {
      ball.position = p + q * b.comOffset;
      ball.rotation = q;
    }
    if (ball.activity == BallActivity::Sleeping) balls.MarkSleepingDirty();
    balls.Wake(b.ball);
    b.teleport = false;
    b.stamp = stamp;
  }
  if (ball.activity != BallActivity::Sleeping) {
    // Drag: v / (1 + drag * dt), before this step's forces.
    if (rb.drag > 0.f && std::isfinite(rb.drag)) ball.velocity /= 1.f + rb.drag * dt;
    if (rb.angularDrag > 0.f && std::isfinite(rb.angularDrag)) ball.spin /= 1.f + rb.angularDrag * dt;
  }
  b.preVelocity = ball.velocity;
}

// A live body of Bullet's as the balls meet it: its collider, or each child of its compound.
void World::AddObjects(const BodyRec& b, float dt) {
  const btRigidBody& body = *b.body;
  const ObjectKind kind = b.kinematic ? ObjectKind::Kinematic : ObjectKind::Dynamic;
  Vector3 velocity = FromBt(body.getLinearVelocity()), spin = FromBt(body.getAngularVelocity());
  if (b.kinematic) {
    // As Bullet will find it at the step: the motion from its last pose to this one.
    btVector3 v(0, 0, 0), w(0, 0, 0);
    if (dt > 0.f) btTransformUtil::calculateVelocity(body.getInterpolationWorldTransform(), body.getWorldTransform(), dt, v, w);
    velocity = FromBt(v);
    spin = FromBt(w);
  }
  auto add = [&](const ColliderRec& c, const btTransform& pose) {
    BallObject o = ObjectFor(c, pose, kind, b.proxy);
    o.body = b.body.get();
    o.friction = body.getFriction();
    o.restitution = body.getRestitution();
    o.velocity = velocity;
    o.spin = spin;
    o.center = FromBt(body.getWorldTransform().getOrigin());
    ballObjects.push_back(o);
  };
  if (b.single) {
    add(*colliders[static_cast<std::size_t>(b.members[0])], body.getWorldTransform());
    return;
  }
  for (const int slot : b.children) {
    const ColliderRec& c = *colliders[static_cast<std::size_t>(slot)];
    if (c.compoundIndex < 0 || !b.compound || c.compoundIndex >= b.compound->getNumChildShapes()) continue;
    add(c, body.getWorldTransform() * b.compound->getChildTransform(c.compoundIndex));
  }
}

void World::SetWorldPose(Transform& t, Vector3 position, Quaternion rotation) {
  const Transform* parent = t.parent();
  if (!parent) {
    t.SetLocalPositionAndRotation(position, rotation);
    return;
  }
  if (parentCache.parent != parent || parentCache.stamp != parent->changeStamp()) {
    parentCache.parent = parent;
    parentCache.stamp = parent->changeStamp();
    parentCache.inverse = parent->worldToLocalMatrix();
    parentCache.inverseRotation = glm::inverse(parent->rotation());
  }
  t.SetLocalPositionAndRotation(Vector3(parentCache.inverse * Vector4(position, 1.f)),
                                parentCache.inverseRotation * rotation);
}

void World::WriteBack() {
  if (ballGrid) {
    // In slot order, which is the order the bodies and their objects were made in: in grid
    // order the transforms are visited all over memory.
    for (const std::int32_t slot : balls.live()) {
      const Ball& ball = balls.at(slot);
      if (!balls.movedNow(ball)) continue;
      BodyRec& b = *bodies[static_cast<std::size_t>(ball.body)];
      Transform& t = b.rb->transform();
      SetWorldPose(t, ball.position - ball.rotation * b.comOffset, ball.rotation);
      // A ball's one collider is on its own object: the same transform.
      b.stamp = t.changeStamp();
      colliders[static_cast<std::size_t>(b.members[0])]->stamp = b.stamp;
    }
  }
  for (auto& bp : bodies) {
    if (!bp) continue;
    BodyRec& b = *bp;
    if (!b.live || b.kinematic || b.ball >= 0) continue;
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
  } else if (const BodyRec& b = *bodies[static_cast<std::size_t>(c.body)]; b.ball >= 0) {
    const Ball& ball = balls.at(b.ball);
    tr = btTransform(ToBt(ball.rotation), ToBt(ball.position));
  } else {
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

}  // namespace engine::physics_detail
