#pragma once
// Building block of the shortcuts: a tween of a property of an engine object (a transform or a
// component), read and written through captureless accessors, targeting that object so that
// destroying it kills the tween. The accessors hold a weak reference, never a raw pointer.
#include <type_traits>

#include "engine/core/object.hpp"
#include "engine/tween/tween.hpp"

namespace engine::tween::detail {

template <class T>
T Fallback() {
  if constexpr (std::is_same_v<T, Quaternion>) {
    return QuaternionIdentity();
  } else if constexpr (std::is_same_v<T, Color>) {
    return Color::Clear();
  } else {
    return T(0.f);
  }
}

// `get(object)` returns the property and `set(object, value)` writes it.
template <class T, class C, class G, class S>
Tween OnObject(C& object, Kind kind, G, S, const T& end, float seconds) {
  static_assert(std::is_empty_v<G> && std::is_empty_v<S>, "accessors must not capture");
  Ref<C> ref(object);
  Tween t = Make<T>(
      kind,
      [ref]() -> T {
        C* p = ref.get();
        return p ? G{}(*p) : Fallback<T>();
      },
      [ref](const T& v) {
        if (C* p = ref.get()) S{}(*p, v);
      },
      end, seconds);
  t.SetTarget(&object);
  return t;
}

}  // namespace engine::tween::detail
