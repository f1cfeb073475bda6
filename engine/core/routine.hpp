#pragma once
// Routines: timed sequences written as C++20 coroutines and owned by a behaviour.
//
//   Routine Blink() { while (true) { Toggle(); co_await Wait{0.5f}; } }
//   StartRoutine(Blink());
//
// A routine runs at once until its first wait. Awaitables: Wait (scaled seconds), WaitRealtime,
// NextFrame, EndOfFrame, WaitUntil(predicate) and any object with `bool isDone() const`.
// Waits are plain values; frames come from a recycling pool, so a warm pool allocates nothing.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class Behaviour;
class RoutineScheduler;

struct Wait {
  float seconds = 0.f;
};
struct WaitRealtime {
  float seconds = 0.f;
};
struct NextFrame {};
struct EndOfFrame {};
template <class F>
struct WaitUntil {
  F predicate;
};
template <class F>
WaitUntil(F) -> WaitUntil<F>;

namespace detail {
// Size-class pool for coroutine frames (main thread only).
void* AllocateRoutineFrame(std::size_t size);
void FreeRoutineFrame(void* p, std::size_t size);
// Stocks the pool with `perClass` frames of every size up to `maxBytes`, so the first routine of
// a kind started during play finds its frame ready.
void WarmRoutineFrames(std::size_t perClass, std::size_t maxBytes);

enum class WaitKind : std::uint8_t { None, NextFrame, EndOfFrame, Scaled, Realtime, Until };

struct Condition {
  bool (*check)(const void*) = nullptr;
  const void* self = nullptr;
};
}  // namespace detail

// Identifies a started routine. Inert once the routine has ended or been stopped.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  bool IsRunning() const;
  explicit operator bool() const { return IsRunning(); }
  friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;

 private:
  friend class RoutineScheduler;
  RoutineHandle(std::uint32_t slot, std::uint32_t gen) : slot_(slot), gen_(gen) {}
  std::uint32_t slot_ = 0;
  std::uint32_t gen_ = 0;  // 0 = none
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  template <class Kind>
  struct Awaiter {
    detail::WaitKind kind;
    double seconds;
    detail::Condition cond;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  template <class F>
  struct UntilAwaiter {
    F predicate;
    bool await_ready() { return predicate(); }
    void await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    RoutineScheduler* scheduler = nullptr;
    std::uint32_t slot = 0;

    static void* operator new(std::size_t n) { return detail::AllocateRoutineFrame(n); }
    static void operator delete(void* p, std::size_t n) { detail::FreeRoutineFrame(p, n); }

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    Awaiter<Wait> await_transform(Wait w) { return {detail::WaitKind::Scaled, w.seconds, {}}; }
    Awaiter<WaitRealtime> await_transform(WaitRealtime w) { return {detail::WaitKind::Realtime, w.seconds, {}}; }
    Awaiter<NextFrame> await_transform(NextFrame) { return {detail::WaitKind::NextFrame, 0, {}}; }
    Awaiter<EndOfFrame> await_transform(EndOfFrame) { return {detail::WaitKind::EndOfFrame, 0, {}}; }
    template <class F>
    UntilAwaiter<F> await_transform(WaitUntil<F> w) {
      return {std::move(w.predicate)};
    }
    // Asynchronous operations: anything that reports isDone().
    template <class Op, class = decltype(std::declval<const Op&>().isDone())>
    auto await_transform(Op& op) {
      const Op* p = &op;
      return await_transform(WaitUntil{[p] { return p->isDone(); }});
    }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

 private:
  friend class RoutineScheduler;
  explicit Routine(Handle h) : h_(h) {}
  Handle Release() { return std::exchange(h_, {}); }
  Handle h_;
};

// Runs every routine of one engine. Resumes them at the two points of the frame order.
class RoutineScheduler {
 public:
  RoutineScheduler();
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  RoutineHandle Start(Behaviour* owner, Routine routine);
  void Stop(RoutineHandle handle);
  void StopAll(Behaviour* owner);
  bool IsRunning(RoutineHandle handle) const;

  // At the start of each frame, before any behaviour runs.
  void BeginFrame(std::uint64_t frame, double scaledTime, double realTime);
  // After Update: next-frame, scaled, real-time and condition waits.
  void ResumeAfterUpdate();
  // After rendering: end-of-frame waits.
  void ResumeEndOfFrame();
  void Clear();

  // Called by awaiters.
  void Suspend(std::uint32_t slot, detail::WaitKind kind, double seconds, detail::Condition cond);

  static RoutineScheduler* Current();

 private:
  struct Slot {
    Routine::Handle handle{};
    Behaviour* owner = nullptr;
    std::uint32_t gen = 0;
    bool inUse = false;
    bool running = false;        // inside resume right now
    bool stopRequested = false;  // stopped while running; destroyed when it yields
    detail::WaitKind kind = detail::WaitKind::None;
    double wake = 0;
    std::uint64_t suspendFrame = 0;
    std::uint64_t suspendPass = 0;
    detail::Condition cond{};
    std::int32_t prevOwned = -1;
    std::int32_t nextOwned = -1;
  };

  void ResumeSlot(std::uint32_t i);
  void Free(std::uint32_t i);
  void Unlink(std::uint32_t i);

  // Grown by doubling, which moves the slots: code holding a Slot& across a resume re-reads it.
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> freeList_;  // room for every slot, so freeing never allocates
  std::uint32_t used_ = 0;  // high-water mark of slots ever used
  std::uint64_t frame_ = 0;
  std::uint64_t pass_ = 1;
  double scaledTime_ = 0;
  double realTime_ = 0;
  std::uint32_t nextGen_ = 1;
  void Grow();
};

template <class Kind>
void Routine::Awaiter<Kind>::await_suspend(Handle h) noexcept {
  h.promise().scheduler->Suspend(h.promise().slot, kind, seconds, cond);
}

template <class F>
void Routine::UntilAwaiter<F>::await_suspend(Handle h) noexcept {
  detail::Condition c{[](const void* self) { return static_cast<const UntilAwaiter*>(self)->predicate(); }, this};
  h.promise().scheduler->Suspend(h.promise().slot, detail::WaitKind::Until, 0, c);
}

}  // namespace engine
