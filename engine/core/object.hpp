#pragma once
// Base of every engine object and the weak reference type used for every stored reference.
//
// A Ref<T> to a destroyed object compares equal to null, so a stored reference can never
// dangle. Engine objects live on the main thread only; the reference counts are not atomic.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
struct LifeBlock {
  std::uint32_t refs = 1;  // the object itself holds one
  bool alive = true;
};
struct RefBase;
// Registers a reference copied while Instantiate clones a hierarchy, so it can be remapped.
void RegisterClonedRef(RefBase* ref);
void UnregisterClonedRef(RefBase* ref);
struct CloneContext;
extern constinit thread_local CloneContext* t_cloneContext;
[[noreturn]] void NullRefAccess(const char* type);
}  // namespace detail

class Object {
 public:
  Object();
  Object(const Object&);  // a copy is a new object with its own lifetime
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  // False once the engine has destroyed the object.
  bool IsAlive() const { return life_->alive; }

 private:
  friend struct detail::RefBase;
  friend class Engine;
  void MarkDestroyed() { life_->alive = false; }
  detail::LifeBlock* life_;
};

namespace detail {
struct RefBase {
  Object* obj = nullptr;
  LifeBlock* life = nullptr;

  RefBase() = default;
  explicit RefBase(Object* o) { Attach(o); }
  RefBase(const RefBase& o) : obj(o.obj), life(o.life) {
    if (life) ++life->refs;
    if (t_cloneContext) RegisterClonedRef(this);
  }
  RefBase(RefBase&& o) noexcept : obj(o.obj), life(o.life) {
    o.obj = nullptr;
    o.life = nullptr;
    if (t_cloneContext) RegisterClonedRef(this);
  }
  RefBase& operator=(const RefBase& o) {
    if (this != &o) {
      Release();
      obj = o.obj;
      life = o.life;
      if (life) ++life->refs;
    }
    return *this;
  }
  RefBase& operator=(RefBase&& o) noexcept {
    if (this != &o) {
      Release();
      obj = o.obj;
      life = o.life;
      o.obj = nullptr;
      o.life = nullptr;
    }
    return *this;
  }
  ~RefBase() {
    if (t_cloneContext) UnregisterClonedRef(this);
    Release();
  }

  bool Alive() const { return life && life->alive; }
  void Attach(Object* o) {
    if (o) {
      obj = o;
      life = o->life_;
      ++life->refs;
    }
  }
  void Release() {
    if (life && --life->refs == 0) delete life;
    obj = nullptr;
    life = nullptr;
  }
};
}  // namespace detail

// Weak reference to an engine object (a GameObject, a Transform or any component).
template <class T>
class Ref : private detail::RefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Attach(AsObject(p)); }  // NOLINT(google-explicit-constructor)
  Ref(T& p) { Attach(AsObject(&p)); }  // NOLINT(google-explicit-constructor)
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
  Ref(const Ref<U>& o) {  // NOLINT(google-explicit-constructor)
    Attach(AsObject(o.get()));
  }

  Ref(const Ref&) = default;
  Ref(Ref&&) noexcept = default;
  Ref& operator=(const Ref&) = default;
  Ref& operator=(Ref&&) noexcept = default;
  Ref& operator=(std::nullptr_t) {
    Release();
    return *this;
  }

  // The target, or null when none was set or it has been destroyed.
  T* get() const { return Alive() ? static_cast<T*>(obj) : nullptr; }
  T* operator->() const {
    T* p = get();
    if (!p) detail::NullRefAccess(typeid_name());
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return Alive(); }

  friend bool operator==(const Ref& a, std::nullptr_t) { return !a.Alive(); }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  static Object* AsObject(T* p) { return p ? static_cast<Object*>(p) : nullptr; }
  static const char* typeid_name() { return __PRETTY_FUNCTION__; }
};

}  // namespace engine
