#pragma once
// Tweens: a value animated from its state when the tween starts to an end value over a duration,
// through a getter and a setter, driven each frame by the engine's TweenSystem.
//
//   tween::To([&] { return x; }, [&](float v) { x = v; }, 1.f, 0.5f)
//       .SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([] { ... });
//
// Tween and Sequence are handles (a slot index and a generation): copying one is free, and a
// handle to a finished or killed tween is inert, never dangling. Timing rules: README.md.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "engine/core/function.hpp"
#include "engine/core/math.hpp"
#include "engine/tween/ease.hpp"

namespace engine {
class Object;
}

namespace engine::tween {

enum class LoopType : std::uint8_t {
  Restart,      // every loop starts again from the start value
  Yoyo,         // every other loop plays backwards
  Incremental,  // every loop starts where the last ended and adds the same change again
};

// Completion callbacks are stored in place: they never allocate.
using Callback = Function<void(), 48>;

namespace detail {
// Getters and setters are type-erased over four floats (a float, a 2- or 3-vector, a colour or a
// quaternion as x, y, z, w), so one pool slot serves every value type.
inline constexpr std::size_t kAccessorCapacity = 64;
using Getter = Function<Vector4(), kAccessorCapacity>;
using Setter = Function<void(const Vector4&), kAccessorCapacity>;

enum class Kind : std::uint8_t { Value, Rotation, Blend, Path, Shake, Sequence };

struct Handle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  std::uint32_t serial = 0;  // the TweenSystem that made it; 0 never matches
};

// Settings and controls shared by tweens and sequences.
template <class Self>
class Controls {
 public:
  // Called once, after the final value has been set (also by Kill(true)).
  Self& OnComplete(Callback fn);
  // The target being destroyed kills the tween without completing it.
  Self& SetTarget(Object* target);
  // Seconds before it starts; the start value is read when the delay is over.
  Self& SetDelay(float seconds);
  // Unscaled time runs through time scale 0 (pause screens); scaled game time is the default.
  Self& SetUnscaled(bool unscaled);
  Self& Pause();
  Self& Play();

  // Stops it; with `complete` it first jumps to its final value (the end of the current loop
  // when endless) and calls its completion callback.
  void Kill(bool complete = false);
  // Not finished and not killed.
  bool IsActive() const;
  // Active and not paused.
  bool IsPlaying() const;

  Handle handle() const { return h_; }
  friend bool operator==(const Controls& a, const Controls& b) {
    return a.h_.index == b.h_.index && a.h_.generation == b.h_.generation && a.h_.serial == b.h_.serial;
  }

  // For the package's own constructors.
  static Self FromHandle(Handle h) {
    Self self;
    self.h_ = h;
    return self;
  }

 protected:
  Handle h_;
};
}  // namespace detail

class Tween : public detail::Controls<Tween> {
 public:
  Tween() = default;  // inert

  Tween& SetEase(Ease ease);
  // `count` loops (-1 endless; 0 counts as 1).
  Tween& SetLoops(int count, LoopType type = LoopType::Restart);
};

// Tweens played one after another (Append, AppendInterval) or together (Join), driven by the
// sequence: a child reads its start value when the sequence reaches it. Lay a child out (loops,
// delay) before appending it.
class Sequence : public detail::Controls<Sequence> {
 public:
  Sequence() = default;  // inert

  // Plays `t` after everything appended so far. A tween that has already moved, was killed or
  // belongs to another sequence is refused with a warning.
  Sequence& Append(Tween t);
  // Plays `t` together with the last appended tween (or interval).
  Sequence& Join(Tween t);
  Sequence& AppendInterval(float seconds);
  // Total length in seconds (infinite with an endless child). Kill kills the children too; with
  // `complete` every unfinished child is completed in order first.
  double duration() const;
};

namespace detail {
// Registers a tween with the current engine's TweenSystem (aborts with a message if none).
Tween Create(Kind kind, Getter get, Setter set, Vector4 end, float seconds);

template <class T>
Vector4 Pack(const T& v) {
  if constexpr (std::is_same_v<T, float>) {
    return {v, 0.f, 0.f, 0.f};
  } else if constexpr (std::is_same_v<T, Vector2>) {
    return {v.x, v.y, 0.f, 0.f};
  } else if constexpr (std::is_same_v<T, Vector3>) {
    return {v.x, v.y, v.z, 0.f};
  } else if constexpr (std::is_same_v<T, Color>) {
    return {v.r, v.g, v.b, v.a};
  } else {
    static_assert(std::is_same_v<T, Quaternion>, "tweens animate float, Vector2, Vector3, Color or Quaternion");
    return {v.x, v.y, v.z, v.w};
  }
}

template <class T>
T Unpack(const Vector4& v) {
  if constexpr (std::is_same_v<T, float>) {
    return v.x;
  } else if constexpr (std::is_same_v<T, Vector2>) {
    return {v.x, v.y};
  } else if constexpr (std::is_same_v<T, Vector3>) {
    return {v.x, v.y, v.z};
  } else if constexpr (std::is_same_v<T, Color>) {
    return {v.x, v.y, v.z, v.w};
  } else {
    return Quaternion(v.w, v.x, v.y, v.z);
  }
}

template <class T, class G, class S>
Tween Make(Kind kind, G&& getter, S&& setter, const T& end, float seconds) {
  return Create(
      kind,
      Getter([g = std::forward<G>(getter)]() mutable -> Vector4 { return Pack<T>(static_cast<T>(g())); }),
      Setter([s = std::forward<S>(setter)](const Vector4& v) mutable { s(Unpack<T>(v)); }), Pack<T>(end), seconds);
}
}  // namespace detail

// Animates from the getter's value when the tween starts to `end` over `seconds`.
template <class G, class S>
Tween To(G&& getter, S&& setter, float end, float seconds) {
  return detail::Make<float>(detail::Kind::Value, std::forward<G>(getter), std::forward<S>(setter), end, seconds);
}
template <class G, class S>
Tween To(G&& getter, S&& setter, Vector2 end, float seconds) {
  return detail::Make<Vector2>(detail::Kind::Value, std::forward<G>(getter), std::forward<S>(setter), end, seconds);
}
template <class G, class S>
Tween To(G&& getter, S&& setter, Vector3 end, float seconds) {
  return detail::Make<Vector3>(detail::Kind::Value, std::forward<G>(getter), std::forward<S>(setter), end, seconds);
}
template <class G, class S>
Tween To(G&& getter, S&& setter, Color end, float seconds) {
  return detail::Make<Color>(detail::Kind::Value, std::forward<G>(getter), std::forward<S>(setter), end, seconds);
}
// Rotations take the shortest path.
template <class G, class S>
Tween To(G&& getter, S&& setter, Quaternion end, float seconds) {
  return detail::Make<Quaternion>(detail::Kind::Rotation, std::forward<G>(getter), std::forward<S>(setter), end,
                                  seconds);
}

// Additive colour tween: each step adds its own change of value to the property instead of
// overwriting it, so several blendable tweens on one colour add up. It changes the property by
// (end - value at its start) in total.
template <class G, class S>
Tween BlendableColor(G&& getter, S&& setter, Color end, float seconds) {
  return detail::Make<Color>(detail::Kind::Blend, std::forward<G>(getter), std::forward<S>(setter), end, seconds);
}

Sequence NewSequence();

// Kills every tween and sequence whose target is `target`. Returns how many were killed.
int KillTweensOf(const Object* target, bool complete = false);

}  // namespace engine::tween
