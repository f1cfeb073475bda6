#pragma once
// Rigid bodies: the objects that Bullet moves. The body's colliders are the colliders on its
// object and on the children that carry no rigid body of their own.
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

class PhysicsWorld;
namespace physics_detail {
struct World;
}

enum class ForceMode {
  Force,           // over the next step: dv = F * dt / mass
  Acceleration,    // over the next step: dv = a * dt
  Impulse,         // at once: dv = J / mass
  VelocityChange,  // at once: dv = v
};

class Rigidbody final : public Behaviour {
 public:
  Rigidbody();
  Rigidbody(const Rigidbody& o);
  ~Rigidbody() override;

  // Settings, read at every step.
  float mass = 1.f;
  // Each step divides the velocity by (1 + drag * dt) before the step's forces act.
  float drag = 0.f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool freezeRotation = false;

  bool isKinematic() const { return kinematic_; }
  // A kinematic body follows its transform and pushes dynamic bodies; switching either way
  // clears the velocities.
  void SetKinematic(bool value);

  Vector3 velocity() const;
  void SetVelocity(Vector3 v);
  Vector3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(Vector3 w);
  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 worldCenterOfMass() const;

  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);
  // See engine/physics/README.md for the rule.
  void AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier = 0.f,
                         ForceMode mode = ForceMode::Force);

  void WakeUp();
  void Sleep();
  bool IsSleeping() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct physics_detail::World;
  void Register();
  void Unregister();

  bool kinematic_ = false;
  PhysicsWorld* world_ = nullptr;
  std::int32_t slot_ = -1;
};

}  // namespace engine
