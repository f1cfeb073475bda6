/*
 * Stores an object's components and finds them again by type. AddComponent builds the component,
 * records how to copy it and which update hooks it uses, then hands ownership to AttachComponent.
 * Lookups test the dynamic type of the entries in components_, and the child and parent variants
 * follow the Transform links from object to object. The Component members at the end forward to
 * the owner, so they need GameObject complete.
 */
#pragma once
// GameObject: a named node with a transform, a layer and components.
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"

namespace engine {

class Scene;

class GameObject final : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;
  GameObject(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Cascades: behaviours below that become active get OnEnable, those that stop get OnDisable.
  void SetActive(bool value);

  int layer() const { return layer_; }
  void SetLayer(int layer);

  Scene* scene() const { return scene_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  template <class T>
  void GetComponents(std::vector<T*>& out) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  friend class Transform;
  friend class Behaviour;
  void AttachComponent(std::unique_ptr<Component> c);
  // A member pointer's type names the class that declares the function: &T::Update is a void
  // (Behaviour::*)() when inherited unchanged, and names T or a class in between when overridden.
  // A T that overrides just LateUpdate thus yields kLateUpdate alone.
  template <class T>
  static std::uint8_t HooksOf();

  std::string name_;
  Transform transform_;
  // Declared after transform_, so destroyed before it: components still held then can reach the
  // transform from their destructors.
  std::vector<std::unique_ptr<Component>> components_;
  Scene* scene_ = nullptr;
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // true only once the engine has activated the object
  bool destroyQueued_ = false;
};

// --- templates -------------------------------------------------------------------------------

template <class T>
std::uint8_t GameObject::HooksOf() {
  std::uint8_t hooks = 0;
  if constexpr (std::is_base_of_v<Behaviour, T>) {
    // A hook counts as used unless T demonstrably inherits the empty base version.
    if constexpr (requires { &T::Update; }) {
      if constexpr (!std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>) hooks |= Behaviour::kUpdate;
    } else {
      // &T::Update cannot be named when it is overloaded or inaccessible here. With no type to
      // compare, the bit is set, as a clear one would mark a real override as unused.
      hooks |= Behaviour::kUpdate;
    }
    if constexpr (requires { &T::FixedUpdate; }) {
      if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Behaviour::*)()>) hooks |= Behaviour::kFixedUpdate;
    } else {
      hooks |= Behaviour::kFixedUpdate;
    }
    if constexpr (requires { &T::LateUpdate; }) {
      if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Behaviour::*)()>) hooks |= Behaviour::kLateUpdate;
    } else {
      hooks |= Behaviour::kLateUpdate;
    }
  }
  return hooks;
}

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
  static_assert(!std::is_same_v<T, Transform>, "every GameObject already has a Transform");
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *c;
  if constexpr (std::is_copy_constructible_v<T>) {
    // Keeps the concrete type for code that holds just a Component. The static_cast holds because
    // clone_ is set on an object made as exactly T; a T that cannot be copied leaves clone_ as it
    // was.
    c->clone_ = [](const Component& src) -> std::unique_ptr<Component> {
      return std::make_unique<T>(static_cast<const T&>(src));
    };
  }
  if constexpr (std::is_base_of_v<Behaviour, T>) static_cast<Behaviour&>(ref).hooks_ = HooksOf<T>();
  AttachComponent(std::move(c));
  return ref;
}

template <class T>
T* GameObject::GetComponent() const {
  if constexpr (std::is_same_v<T, Transform>) {
    // transform_ is a member, not an entry of components_, so the loop below would miss it. The
    // cast matches that branch, which also gives a mutable pointer from a const method.
    return const_cast<Transform*>(&transform_);
  } else {
    for (const auto& c : components_) {
      if (auto* p = dynamic_cast<T*>(c.get())) return p;
    }
    return nullptr;
  }
}

template <class T>
void GameObject::GetComponents(std::vector<T*>& out) const {
  // Appends without clearing `out`, which lets GetComponentsInChildren gather a subtree in one
  // vector.
  for (const auto& c : components_) {
    if (auto* p = dynamic_cast<T*>(c.get())) out.push_back(p);
  }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  // An inactive object ends the search for its whole subtree. Otherwise the order is depth-first,
  // this object before its children.
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* p = GetComponent<T>()) return p;
  for (Transform* child : transform_.children()) {
    if (T* p = child->gameObject().GetComponentInChildren<T>(includeInactive)) return p;
  }
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  // Starts at this object, and inactive ones count too.
  for (const Transform* t = &transform_; t; t = t->parent()) {
    if (T* p = t->gameObject().GetComponent<T>()) return p;
  }
  return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  GetComponents<T>(out);
  for (Transform* child : transform_.children()) child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* Component::GetComponent() const {
  // owner_ is followed unchecked, so the component must have its owner by now; AddComponent runs
  // the constructor before AttachComponent.
  return owner_->GetComponent<T>();
}

inline Transform& Component::transform() const { return owner_->transform(); }
inline const std::string& Component::name() const { return owner_->name(); }

}  // namespace engine
