/*
 * Type erasure by hand: the constructor builds the callable in a byte buffer and points ops_ at a
 * table of functions for its type, through which calls, moves, copies and destruction go. The
 * buffer holds a live object exactly while ops_ is set, and a null ops_ means empty. Copying
 * compiles whatever is stored, but the stored type decides at run time whether it succeeds.
 */
#pragma once
// A move-only callable stored in place, so callbacks on hot paths never allocate.
// A callable that does not fit is a compile error rather than a hidden heap allocation.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace engine {

template <class Sig, std::size_t Capacity = 48>
class Function;

template <class R, class... Args, std::size_t Capacity>
class Function<R(Args...), Capacity> {
 public:
  Function() = default;
  Function(std::nullptr_t) {}

  // Without this exclusion, copying a non-const Function would pick this template and try to wrap
  // it inside itself.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Function>>>
  Function(F&& f) {  // NOLINT(google-explicit-constructor): used like std::function
    using Fn = std::decay_t<F>;
    // With 48 bytes, a lambda capturing six 8-byte pointers fits and one with seven (56 bytes)
    // does not compile.
    static_assert(sizeof(Fn) <= Capacity, "callable too large for engine::Function; raise Capacity");
    static_assert(alignof(Fn) <= alignof(std::max_align_t));
    new (buf_) Fn(std::forward<F>(f));
    ops_ = &OpsFor<Fn>;
  }

  Function(Function&& o) noexcept { MoveFrom(o); }
  Function& operator=(Function&& o) noexcept {
    if (this != &o) {
      Reset();
      MoveFrom(o);
    }
    return *this;
  }
  Function(const Function& o) { CopyFrom(o); }
  Function& operator=(const Function& o) {
    if (this != &o) {
      Reset();
      CopyFrom(o);
    }
    return *this;
  }
  Function& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  ~Function() { Reset(); }

  explicit operator bool() const { return ops_ != nullptr; }

  // Requires a non-empty Function, as ops_ isn't checked. The const_cast lets a const Function run
  // a callable that changes its own state.
  R operator()(Args... args) const { return ops_->call(const_cast<unsigned char*>(buf_), std::forward<Args>(args)...); }

  void Reset() {
    if (ops_) {
      ops_->destroy(buf_);
      ops_ = nullptr;
    }
  }

 private:
  struct Ops {
    R (*call)(void*, Args&&...);
    void (*move)(void* dst, void* src);
    void (*copy)(void* dst, const void* src);
    void (*destroy)(void*);
  };
  template <class Fn>
  static constexpr Ops OpsFor = {
      [](void* p, Args&&... a) -> R { return (*static_cast<Fn*>(p))(std::forward<Args>(a)...); },
      [](void* d, void* s) { new (d) Fn(std::move(*static_cast<Fn*>(s))); },
      [](void* d, const void* s) {
        // Decided at compile time so that move-only callables, such as a lambda owning a
        // unique_ptr, can still be stored and moved.
        if constexpr (std::is_copy_constructible_v<Fn>) {
          new (d) Fn(*static_cast<const Fn*>(s));
        } else {
          std::abort();  // copying a move-only callable is a programming error
        }
      },
      [](void* p) { static_cast<Fn*>(p)->~Fn(); },
  };

  void MoveFrom(Function& o) {
    if (o.ops_) {
      o.ops_->move(buf_, o.buf_);
      ops_ = o.ops_;
      // Destroys the moved-from callable too, so the source ends up empty.
      o.Reset();
    }
  }
  void CopyFrom(const Function& o) {
    if (o.ops_) {
      o.ops_->copy(buf_, o.buf_);
      // Set only after the copy succeeds: if it throws, the buffer counts as empty and nothing is
      // destroyed.
      ops_ = o.ops_;
    }
  }

  alignas(std::max_align_t) unsigned char buf_[Capacity];
  const Ops* ops_ = nullptr;
};

}  // namespace engine
