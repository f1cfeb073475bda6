// The engine's lifecycle plumbing: activation down the hierarchy (Awake, OnEnable, OnDisable,
// the start queue) and the update lists of active behaviours.
#include "engine/core/engine.hpp"

namespace engine {

bool Engine::SceneActivated(const Scene* s) const { return s && s->loaded_; }

void Engine::OnComponentAttached(GameObject& go, Component& c) {
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    if (go.activeInHierarchy_) ActivateBehaviour(*b);
  }
}

void Engine::OnActiveSelfChanged(GameObject& go) { Reactivate(go); }

// Recomputes the hierarchy state from the object's own flag and its parent's state. In a scene
// that isn't loaded it does nothing, so what a scene builder creates stays asleep until
// ActivateScene walks the roots.
void Engine::Reactivate(GameObject& go) {
  if (!SceneActivated(go.scene_)) return;
  const Transform* p = go.transform_.parent();
  Propagate(go, go.activeSelf_ && (!p || p->gameObject().activeInHierarchy_));
}

void Engine::OnParentChanged(GameObject& go) {
  ++parentChanges_;
  Transform* p = go.transform_.parent();
  Scene* target = p ? p->gameObject().scene_ : go.scene_;
  if (target != go.scene_) SetSceneRecursive(go, target);
  if (!p) AddRoot(go);
  Reactivate(go);
}

void Engine::Propagate(GameObject& go, bool active) {
  // An object queued for destruction can still be switched off, but not back on.
  if (go.activeInHierarchy_ == active || (go.destroyQueued_ && active)) return;
  go.activeInHierarchy_ = active;
  if (active) {
    // By index with the size reread, because a callback may attach components and reallocate the
    // vector.
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
      if (auto* b = dynamic_cast<Behaviour*>(go.components_[i].get())) {
        ActivateBehaviour(*b);
        if (!go.activeInHierarchy_) return;  // a callback deactivated it again
      }
    }
    for (std::size_t i = 0; i < go.transform_.children_.size(); ++i) {
      GameObject& child = go.transform_.children_[i]->gameObject();
      if (child.activeSelf_) Propagate(child, true);
      if (!go.activeInHierarchy_) return;
    }
  } else {
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
      if (auto* b = dynamic_cast<Behaviour*>(go.components_[i].get())) DeactivateBehaviour(*b);
    }
    for (std::size_t i = 0; i < go.transform_.children_.size(); ++i) {
      Propagate(go.transform_.children_[i]->gameObject(), false);
    }
  }
}

void Engine::ActivateBehaviour(Behaviour& b) {
  if (!b.awoken_) {
    // Set before the call, so an Awake that leads back here doesn't run a second time. Awake also
    // runs for a disabled behaviour; only the steps after it depend on enabled_.
    b.awoken_ = true;
    b.Awake();
    if (!b.gameObject().activeInHierarchy_ || !b.IsAlive()) return;
  }
  if (!b.enabled_ || b.registered_) return;
  // Marked before OnEnable, so a callback that disables the behaviour finds it registered and
  // DeactivateBehaviour can undo it.
  b.registered_ = true;
  RegisterUpdates(b);
  // startQueued_ keeps a behaviour that is switched off and on while it waits to start from being
  // queued twice.
  if (!b.started_ && !b.startQueued_) {
    b.startQueued_ = true;
    startQueue_.emplace_back(&b);
  }
  b.OnEnable();
}

void Engine::DeactivateBehaviour(Behaviour& b) {
  if (!b.registered_) return;
  b.registered_ = false;
  UnregisterUpdates(b);
  b.OnDisable();
  // Last, so that a routine OnDisable starts for this behaviour is stopped as well.
  scheduler_.StopAll(&b);
}

void Engine::RegisterUpdates(Behaviour& b) {
  if (b.hooks_ & Behaviour::kUpdate) {
    b.updateIndex_ = static_cast<std::int32_t>(updateList_.size());
    updateList_.push_back(&b);
  }
  if (b.hooks_ & Behaviour::kFixedUpdate) {
    b.fixedIndex_ = static_cast<std::int32_t>(fixedList_.size());
    fixedList_.push_back(&b);
  }
  if (b.hooks_ & Behaviour::kLateUpdate) {
    b.lateIndex_ = static_cast<std::int32_t>(lateList_.size());
    lateList_.push_back(&b);
  }
}

void Engine::UnregisterUpdates(Behaviour& b) {
  // The slot is emptied, not erased, so the stored indexes of the others stay valid. Taking B out
  // of [A, B, C] leaves [A, null, C], and C keeps index 2 until CompactLists moves it to 1.
  if (b.updateIndex_ >= 0) updateList_[static_cast<std::size_t>(b.updateIndex_)] = nullptr;
  if (b.fixedIndex_ >= 0) fixedList_[static_cast<std::size_t>(b.fixedIndex_)] = nullptr;
  if (b.lateIndex_ >= 0) lateList_[static_cast<std::size_t>(b.lateIndex_)] = nullptr;
  b.updateIndex_ = b.fixedIndex_ = b.lateIndex_ = -1;
  listsDirty_ = true;
}

// Closes the gaps in place and keeps the order: w never passes r, so no entry is overwritten
// before it is read.
void Engine::CompactLists() {
  auto compact = [](std::vector<Behaviour*>& v, std::int32_t Behaviour::*index) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < v.size(); ++r) {
      if (Behaviour* b = v[r]) {
        b->*index = static_cast<std::int32_t>(w);
        v[w++] = b;
      }
    }
    v.resize(w);
  };
  compact(updateList_, &Behaviour::updateIndex_);
  compact(fixedList_, &Behaviour::fixedIndex_);
  compact(lateList_, &Behaviour::lateIndex_);
  listsDirty_ = false;
}

}  // namespace engine
