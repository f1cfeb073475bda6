#pragma once
// Colliders: the shapes that collide, trigger and answer overlap queries.
// A collider's size follows its transform's scale (see engine/physics/README.md).
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

class GameObject;
class PhysicsWorld;
class Rigidbody;
namespace physics_detail {
struct World;
}

// Axis-aligned box in world space.
struct Bounds {
  Vector3 center{0.f};
  Vector3 extents{0.f};  // half the size
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  Vector3 size() const { return extents * 2.f; }
  bool Contains(Vector3 p) const;
  bool Intersects(const Bounds& o) const;
};

struct ContactPoint {
  Vector3 point{0.f};
  // Points from the other collider towards the one that receives the callback.
  Vector3 normal{0.f};
};

// What OnCollisionEnter receives: everything is about the other side.
struct Collision {
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the other side's body, or null for a static collider
  GameObject* gameObject = nullptr;
  Transform* transform = nullptr;
  // The other side's velocity minus the receiver's, as they met (before the step resolved it).
  Vector3 relativeVelocity{0.f};
  ContactPoint contact;
};

enum class ShapeType : std::uint8_t { Sphere, Box };

class Collider : public Behaviour {
 public:
  ~Collider() override;

  // Combined with the other side's by product, as Bullet does.
  float friction = 0.6f;
  float bounciness = 0.f;

  bool isTrigger() const { return trigger_; }
  void SetTrigger(bool value);

  // The rigid body on this object or the nearest parent that has one.
  Rigidbody* attachedRigidbody() const;
  // The point of the shape (as its transform stands now) nearest to `point`; `point` itself
  // when it lies inside.
  Vector3 ClosestPoint(Vector3 point) const;
  // World-space box around the shape as its transform stands now.
  Bounds bounds() const;

  ShapeType shapeType() const { return type_; }

 protected:
  explicit Collider(ShapeType type);
  Collider(const Collider& o);
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void MarkShapeDirty();

 private:
  friend struct physics_detail::World;
  void Register();
  void Unregister();

  ShapeType type_;
  bool trigger_ = false;
  PhysicsWorld* world_ = nullptr;
  std::int32_t slot_ = -1;
};

class SphereCollider final : public Collider {
 public:
  SphereCollider() : Collider(ShapeType::Sphere) {}
  SphereCollider(const SphereCollider&) = default;

  // Local offset of the sphere's centre; scaled and turned with the transform.
  Vector3 center{0.f};

  float radius() const { return radius_; }
  // Takes effect at the next step; negative or non-finite values are ignored.
  void SetRadius(float r);

 private:
  float radius_ = 0.5f;
};

class BoxCollider final : public Collider {
 public:
  BoxCollider() : Collider(ShapeType::Box) {}
  BoxCollider(const BoxCollider&) = default;

  Vector3 center() const { return center_; }
  void SetCenter(Vector3 c);
  // Full edge lengths in local space, before the transform's scale.
  Vector3 size() const { return size_; }
  void SetSize(Vector3 s);

 private:
  Vector3 center_{0.f};
  Vector3 size_{1.f};
};

}  // namespace engine
