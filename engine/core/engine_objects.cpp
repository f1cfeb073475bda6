// The engine's objects: creation, deep copies with their references remapped, and destruction
// at the end of the frame.
#include "engine/core/engine.hpp"

#include <algorithm>

#include "engine/core/detail/clone.hpp"

namespace engine {

void Engine::AddRoot(GameObject& go) {
  if (!go.scene_) return;
  auto& r = go.scene_->roots_;
  if (std::find(r.begin(), r.end(), &go) == r.end()) r.push_back(&go);
}

void Engine::RemoveRoot(GameObject& go) {
  if (!go.scene_) return;
  auto& r = go.scene_->roots_;
  r.erase(std::remove(r.begin(), r.end(), &go), r.end());
}

// Only an object without a parent sits in a root list, and it must leave that list before scene_
// changes, because RemoveRoot looks in the current scene. Adding it to the new scene's roots is
// left to the caller.
void Engine::SetSceneRecursive(GameObject& go, Scene* s) {
  if (!go.transform_.parent()) RemoveRoot(go);
  go.scene_ = s;
  for (Transform* c : go.transform_.children_) SetSceneRecursive(c->gameObject(), s);
}

GameObject& Engine::CreateGameObject(std::string name, Transform* parent) {
  auto owned = std::make_unique<GameObject>(std::move(name));
  GameObject& go = *owned;
  objects_.push_back(std::move(owned));
  go.scene_ = parent ? parent->gameObject().scene_ : activeScene_;
  AddRoot(go);
  if (parent) {
    go.transform_.SetParent(parent, false);  // also activates under an active parent
  } else {
    Reactivate(go);
  }
  return go;
}

// A linear search that sees active objects only. With duplicate names the first in objects_ wins,
// and that order shifts when DestroyGameObjectNow moves the last object into a freed slot.
GameObject* Engine::Find(std::string_view name) const {
  for (const auto& o : objects_) {
    if (o->activeInHierarchy_ && o->name_ == name) return o.get();
  }
  return nullptr;
}

// Copies fields and links directly, so no callback runs while the tree is half built. Each
// original object, transform and copied component is paired in `map` with its copy, which is what
// Instantiate needs to redirect references afterwards.
GameObject& Engine::CloneRecursive(const GameObject& src, Scene* scene,
                                   std::vector<std::pair<const Object*, Object*>>& map) {
  auto owned = std::make_unique<GameObject>(src.name_);
  GameObject& go = *owned;
  objects_.push_back(std::move(owned));
  go.scene_ = scene;
  go.layer_ = src.layer_;
  go.activeSelf_ = src.activeSelf_;
  go.transform_.localPosition_ = src.transform_.localPosition_;
  go.transform_.localRotation_ = src.transform_.localRotation_;
  go.transform_.localScale_ = src.transform_.localScale_;
  map.emplace_back(&src, &go);
  map.emplace_back(&src.transform_, &go.transform_);
  for (const auto& c : src.components_) {
    if (!c->clone_) {
      Log::Error("Instantiate: a component of " + src.name_ + " cannot be copied and was left out");
      continue;
    }
    std::unique_ptr<Component> copy = c->clone_(*c);
    copy->owner_ = &go;
    map.emplace_back(c.get(), copy.get());
    go.components_.push_back(std::move(copy));
  }
  for (Transform* child : src.transform_.children_) {
    GameObject& cc = CloneRecursive(child->gameObject(), scene, map);
    cc.transform_.parent_ = &go.transform_;
    go.transform_.children_.push_back(&cc.transform_);
  }
  return go;
}

GameObject& Engine::Instantiate(const GameObject& original, Transform* parent) {
  Scene* scene = parent ? parent->gameObject().scene_ : activeScene_;
  std::vector<std::pair<const Object*, Object*>> map;
  detail::CloneContext ctx;
  // The context is a local reached through a global pointer, so the pointer is cleared on both the
  // normal and the throwing path, or it would dangle. It is also cleared before Reactivate, whose
  // Awake calls may instantiate in turn.
  detail::t_cloneContext = &ctx;
  GameObject* copy = nullptr;
  try {
    copy = &CloneRecursive(original, scene, map);
  } catch (...) {
    detail::t_cloneContext = nullptr;
    throw;
  }
  detail::t_cloneContext = nullptr;
  std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Must come before Reactivate, or Awake would run with references that still lead to the
  // originals.
  ctx.Patch(map);

  copy->transform_.MarkDirty();
  if (parent) {
    copy->transform_.parent_ = parent;
    parent->children_.push_back(&copy->transform_);
  } else {
    // Local values mean nothing without the original's parent, so a copy made as a root takes the
    // world pose. An original at local (1, 0, 0) under an unrotated, unscaled parent at (5, 0, 0)
    // gives a root at (6, 0, 0). Under a given parent the local values are kept.
    copy->transform_.localPosition_ = original.transform_.position();
    copy->transform_.localRotation_ = original.transform_.rotation();
    AddRoot(*copy);
  }
  Reactivate(*copy);
  return *copy;
}

GameObject& Engine::Instantiate(const GameObject& original, Vector3 position, Quaternion rotation,
                                Transform* parent) {
  GameObject& go = Instantiate(original, parent);
  // The copy is already activated here, so an Awake or OnEnable run by the first overload saw the
  // earlier pose.
  go.transform().SetPositionAndRotation(position, rotation);
  return go;
}

void Engine::Destroy(Object& object, float delay) {
  if (!object.IsAlive()) return;
  if (auto* go = dynamic_cast<GameObject*>(&object)) {
    if (go->destroyQueued_) return;
    // Only an immediate request sets the flag. An object with a delayed one stays usable, and a
    // later call can still destroy it sooner.
    if (delay <= 0.f) go->destroyQueued_ = true;
  }
  destroyQueue_.push_back({Ref<Object>(&object), Time::time + std::max(0.f, delay)});
}

void Engine::ProcessDestroys(bool all) {
  if (destroyQueue_.empty()) return;
  // Due entries are moved out first, because OnDisable and OnDestroy may call Destroy and grow
  // destroyQueue_. Such new requests wait for the next call.
  std::vector<PendingDestroy> now;
  for (auto it = destroyQueue_.begin(); it != destroyQueue_.end();) {
    // The small slack absorbs rounding: an entry due at 2.0 goes at 1.9999995 instead of a frame
    // later.
    if (all || Time::time + 1e-6 >= it->due) {
      now.push_back(std::move(*it));
      it = destroyQueue_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& d : now) {
    // An earlier entry may already have destroyed this target, for instance as part of its
    // parent's subtree.
    if (Object* o = d.target.get()) DestroyNow(*o);
  }
}

void Engine::DestroyNow(Object& object) {
  if (auto* go = dynamic_cast<GameObject*>(&object)) {
    DestroyGameObjectNow(*go);
    return;
  }
  auto* c = dynamic_cast<Component*>(&object);
  if (!c || dynamic_cast<Transform*>(c)) return;  // a transform goes with its object
  GameObject& go = c->gameObject();
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    DeactivateBehaviour(*b);
    if (b->awoken_) b->OnDestroy();
    // Again after OnDestroy, which can still start a routine while the object is active.
    scheduler_.StopAll(b);
  }
  auto& v = go.components_;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->get() == c) {
      std::unique_ptr<Component> owned = std::move(*it);
      v.erase(it);
      owned->MarkDestroyed();
      break;
    }
  }
}

void Engine::DestroyGameObjectNow(GameObject& go) {
  if (!go.IsAlive()) return;
  // Set first, so no callback during the switch-off can activate the object again.
  go.destroyQueued_ = true;
  Propagate(go, false);
  // Collect the subtree, then tell every awoken behaviour, children first.
  std::vector<GameObject*> subtree;
  std::vector<GameObject*> stack{&go};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    subtree.push_back(g);
    // Parents always enter `subtree` before their children, so walking it backwards visits
    // children first. For A with children B and C, and D under B, the order is A, C, B, D and the
    // reverse D, B, C, A.
    for (Transform* c : g->transform_.children_) stack.push_back(&c->gameObject());
  }
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    for (auto& c : (*it)->components_) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        scheduler_.StopAll(b);
        if (b->awoken_) b->OnDestroy();
        b->awoken_ = false;
      }
    }
  }
  if (Transform* p = go.transform_.parent_) {
    auto& v = p->children_;
    v.erase(std::remove(v.begin(), v.end(), &go.transform_), v.end());
    go.transform_.parent_ = nullptr;
  } else {
    RemoveRoot(go);
  }
  // The whole subtree is marked before any of it is freed, so destructors find the other members
  // already dead.
  for (GameObject* g : subtree) {
    g->transform_.MarkDestroyed();
    for (auto& c : g->components_) c->MarkDestroyed();
    g->MarkDestroyed();
  }
  // Free children before parents so no one points at freed memory while it goes.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    GameObject* g = *it;
    g->transform_.children_.clear();
    auto pos = std::find_if(objects_.begin(), objects_.end(), [g](const auto& p) { return p.get() == g; });
    if (pos != objects_.end()) {
      // Removal by moving the last object into the gap: taking B out of [A, B, C, D] leaves [A, D,
      // C].
      std::unique_ptr<GameObject> owned = std::move(*pos);
      *pos = std::move(objects_.back());
      objects_.pop_back();
      owned->components_.clear();
    }
  }
}

}  // namespace engine
