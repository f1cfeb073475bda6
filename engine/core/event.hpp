#pragma once
// Event<>: a multicast list of listeners, called in the order they were added, each to completion.
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/function.hpp"
#include "engine/core/object.hpp"

namespace engine {

template <class... Args>
class Event {
 public:
  using Listener = Function<void(Args...), 48>;
  using ListenerId = std::uint32_t;

  ListenerId AddListener(Listener fn) {
    listeners_.push_back({nextId_, std::move(fn)});
    return nextId_++;
  }
  // Calls `method` on `owner`, and silently skips it once the owner has been destroyed.
  template <class T, class M>
  ListenerId AddListener(T* owner, void (M::*method)(Args...)) {
    static_assert(std::is_base_of_v<M, T>, "the method must belong to the owner's class");
    Ref<T> ref(owner);
    return AddListener(Listener([ref, method](Args... a) {
      if (T* p = ref.get()) (p->*method)(a...);
    }));
  }
  void RemoveListener(ListenerId id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->id == id) {
        listeners_.erase(it);
        return;
      }
    }
  }
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t listenerCount() const { return listeners_.size(); }

  // Listeners added while the event runs are called from the next Invoke on.
  void Invoke(Args... args) {
    const std::size_t n = listeners_.size();
    for (std::size_t i = 0; i < n && i < listeners_.size(); ++i) {
      Listener fn = listeners_[i].fn;  // a copy: the listener may remove itself
      fn(args...);
    }
  }

 private:
  struct Entry {
    ListenerId id;
    Listener fn;
  };
  std::vector<Entry> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace engine
