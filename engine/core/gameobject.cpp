/*
 * Holds the local state of objects and behaviours and hands its consequences to the current
 * engine, which runs the callbacks, routines and delayed calls. Without an engine, flags still
 * change and components still attach, but no callback follows and requests for routines or delayed
 * calls are dropped.
 */
#include "engine/core/gameobject.hpp"

#include "engine/core/engine.hpp"

namespace engine {

GameObject::GameObject(std::string name) : name_(std::move(name)) { transform_.owner_ = this; }

GameObject::~GameObject() = default;

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  if (Engine* e = Engine::Current()) e->OnActiveSelfChanged(*this);
}

// Clamps to 0..31: -3 becomes 0 and 40 becomes 31.
void GameObject::SetLayer(int layer) { layer_ = layer < 0 ? 0 : (layer > 31 ? 31 : layer); }

void GameObject::AttachComponent(std::unique_ptr<Component> c) {
  c->owner_ = this;
  Component& ref = *c;
  components_.push_back(std::move(c));
  // Comes after owner and list are set, because on an active object this may run Awake at once.
  if (Engine* e = Engine::Current()) e->OnComponentAttached(*this, ref);
}

Component::~Component() = default;
Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Engine* e = Engine::Current();
  if (!e) return;
  if (value) {
    // A behaviour not yet awoken is left alone; its activation will run Awake and then see
    // enabled_.
    if (gameObject().activeInHierarchy() && awoken_) e->ActivateBehaviour(*this);
  } else if (registered_) {
    e->DeactivateBehaviour(*this);
  }
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  Engine* e = Engine::Current();
  // enabled_ is not checked, so a disabled behaviour on an active object can start routines.
  if (!e || !gameObject().activeInHierarchy() || !IsAlive()) {
    Log::Warning("Routine not started: " + gameObject().name() +
                 " is not active in the hierarchy");
    return {};
  }
  return e->routines().Start(this, std::move(routine));
}

void Behaviour::StopRoutine(RoutineHandle& handle) {
  if (Engine* e = Engine::Current()) e->routines().Stop(handle);
  handle = {};
}

void Behaviour::StopAllRoutines() {
  if (Engine* e = Engine::Current()) e->routines().StopAll(this);
}

void Behaviour::Invoke(Function<void()> fn, float seconds) {
  if (Engine* e = Engine::Current()) e->ScheduleDelayedCall(*this, seconds, std::move(fn));
}

void Behaviour::CancelInvoke() {
  if (Engine* e = Engine::Current()) e->CancelDelayedCalls(*this);
}

bool Behaviour::IsInvoking() const {
  Engine* e = Engine::Current();
  return e && e->HasDelayedCalls(*this);
}

}  // namespace engine
