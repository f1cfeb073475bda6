#pragma once
// Components and behaviours: the pieces attached to a GameObject.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/function.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"

namespace engine {

class GameObject;
class Transform;
class Engine;
class Collider;
struct Collision;

class Component : public Object {
 public:
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  const std::string& name() const;

  template <class T>
  T* GetComponent() const;

 protected:
  Component() = default;
  Component(const Component& o) : Object(o), clone_(o.clone_) {}

 private:
  friend class GameObject;
  friend class Engine;
  using CloneFn = std::unique_ptr<Component> (*)(const Component&);
  GameObject* owner_ = nullptr;
  CloneFn clone_ = nullptr;
};

// Base of every game class and of every engine component with a lifecycle.
// Callback order and timing are those of the engine's frame order (see engine/README).
class Behaviour : public Component {
 public:
  ~Behaviour() override;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Enabled, awake and on an object active in the hierarchy.
  bool isActiveAndEnabled() const { return registered_; }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

  // Starts a routine now; it runs until its first wait. Refused (null handle, warning) when the
  // object is not active in the hierarchy.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle& handle);
  void StopAllRoutines();

  // Calls `fn` on this behaviour after `seconds` of scaled time, unless it has been destroyed.
  template <class T>
  void Invoke(void (T::*fn)(), float seconds);
  void Invoke(Function<void()> fn, float seconds);
  void CancelInvoke();
  bool IsInvoking() const;

 protected:
  Behaviour() = default;
  Behaviour(const Behaviour& o) : Component(o), enabled_(o.enabled_) {}

 private:
  friend class Engine;
  friend class GameObject;
  friend class RoutineScheduler;
  enum Hooks : std::uint8_t { kUpdate = 1, kFixedUpdate = 2, kLateUpdate = 4 };
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool registered_ = false;  // OnEnable delivered and in the update lists
  bool startQueued_ = false;
  std::uint8_t hooks_ = kUpdate | kFixedUpdate | kLateUpdate;
  std::int32_t updateIndex_ = -1;
  std::int32_t fixedIndex_ = -1;
  std::int32_t lateIndex_ = -1;
  std::int32_t firstRoutine_ = -1;
};

}  // namespace engine

namespace engine {
template <class T>
void Behaviour::Invoke(void (T::*fn)(), float seconds) {
  T* self = static_cast<T*>(this);
  // The engine drops delayed calls of destroyed behaviours, so `self` cannot dangle.
  Invoke(Function<void()>([self, fn] { (self->*fn)(); }), seconds);
}
}  // namespace engine
