/*
 * Runs coroutines as timed sequences, from their frame memory to their wake-up. Start puts a
 * coroutine in a slot and resumes it at once; its awaiters call Suspend to note in that slot what
 * it waits for, and two passes per frame scan the slots for waits that have come due. BeginFrame
 * must set the frame number and clocks first, since waits are measured against them. Slots are
 * reused, so handles carry a generation number, and the routines of one behaviour are linked
 * through their slots to be stopped together.
 */
#include "engine/core/routine.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/component.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace detail {
namespace {
// Frames are rounded up to 64-byte classes; each class keeps a free list of returned frames.
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 64;  // frames up to 4 KiB are pooled
// Lives in the first bytes of a returned frame, so the lists need no memory of their own.
struct FreeNode {
  FreeNode* next;
};
struct FramePool {
  FreeNode* heads[kClasses] = {};
  ~FramePool() {
    for (auto& h : heads) {
      while (h) {
        FreeNode* n = h->next;
        ::operator delete(h);
        h = n;
      }
    }
  }
};
FramePool& Pool() {
  static FramePool pool;
  return pool;
}
// Rounds up: 1 to 64 bytes give class 1, 65 gives 2, 4032 gives 63. From 4033 the class is 64 or
// more, which callers leave to plain operator new.
std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }
}  // namespace

void* AllocateRoutineFrame(std::size_t size) {
  std::size_t c = ClassOf(size);
  if (c >= kClasses) return ::operator new(size);
  FreeNode*& head = Pool().heads[c];
  if (head) {
    FreeNode* n = head;
    head = n->next;
    return n;
  }
  // Allocates the full class size, not `size`, so the block fits any later request of its class.
  return ::operator new(c * kGranule);
}

void WarmRoutineFrames(std::size_t perClass, std::size_t maxBytes) {
  for (std::size_t c = 1; c < kClasses && c * kGranule <= maxBytes; ++c) {
    std::size_t have = 0;
    // Frames already listed count towards perClass, so repeating the call adds nothing.
    for (FreeNode* n = Pool().heads[c]; n && have < perClass; n = n->next) ++have;
    for (; have < perClass; ++have) {
      auto* n = static_cast<FreeNode*>(::operator new(c * kGranule));
      n->next = Pool().heads[c];
      Pool().heads[c] = n;
    }
  }
}

// `size` must be the one given at allocation: it picks the list and tells pooled blocks from plain
// ones.
void FreeRoutineFrame(void* p, std::size_t size) {
  std::size_t c = ClassOf(size);
  if (c >= kClasses) {
    ::operator delete(p);
    return;
  }
  auto* n = static_cast<FreeNode*>(p);
  n->next = Pool().heads[c];
  Pool().heads[c] = n;
}
}  // namespace detail

void Routine::promise_type::unhandled_exception() {
  try {
    // Rethrown only to learn its type. Once this returns, the coroutine reaches its final suspend
    // and ResumeSlot frees it.
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("Routine stopped by an exception: ") + e.what());
  } catch (...) {
    Log::Error("Routine stopped by an unknown exception");
  }
}

namespace {
RoutineScheduler* g_current = nullptr;
}

RoutineScheduler* RoutineScheduler::Current() { return g_current; }

bool RoutineHandle::IsRunning() const {
  RoutineScheduler* s = RoutineScheduler::Current();
  return gen_ != 0 && s && s->IsRunning(*this);
}

RoutineScheduler::RoutineScheduler() {
  g_current = this;
  Grow();
}

RoutineScheduler::~RoutineScheduler() {
  Clear();
  // A scheduler made later may have become current; its pointer must stay.
  if (g_current == this) g_current = nullptr;
}

void RoutineScheduler::Grow() {
  const std::size_t newCap = slots_.empty() ? 4096 : slots_.size() * 2;  // a ball pool's worth of routines
  slots_.resize(newCap);
  freeList_.reserve(newCap);
}

RoutineHandle RoutineScheduler::Start(Behaviour* owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  std::uint32_t i;
  if (!freeList_.empty()) {
    i = freeList_.back();
    freeList_.pop_back();
  } else {
    if (used_ == slots_.size()) Grow();
    i = used_++;
  }
  Slot& s = slots_[i];
  s = Slot{};
  s.handle = h;
  s.owner = owner;
  s.gen = nextGen_++;
  // Generation 0 means no routine, so the counter skips it when it wraps.
  if (nextGen_ == 0) nextGen_ = 1;
  s.inUse = true;
  s.suspendFrame = frame_;
  s.suspendPass = pass_;
  // Must be set before the first resume, because awaiters reach Suspend through the promise.
  h.promise().scheduler = this;
  h.promise().slot = i;
  if (owner) {
    s.nextOwned = owner->firstRoutine_;
    if (owner->firstRoutine_ >= 0) slots_[owner->firstRoutine_].prevOwned = static_cast<std::int32_t>(i);
    owner->firstRoutine_ = static_cast<std::int32_t>(i);
  }
  // Built before the resume, which may grow the slots and leave `s` dangling, or end the routine
  // and zero its generation. In the latter case the caller gets an already inert handle.
  RoutineHandle handle(i, s.gen);
  ResumeSlot(i);
  return handle;
}

void RoutineScheduler::Suspend(std::uint32_t slot, detail::WaitKind kind, double seconds, detail::Condition cond) {
  Slot& s = slots_[slot];
  s.kind = kind;
  s.cond = cond;
  s.suspendFrame = frame_;
  s.suspendPass = pass_;
  // Stored as an absolute time: a wait of 0.5 begun at 10.0 wakes at 10.5.
  if (kind == detail::WaitKind::Scaled) s.wake = scaledTime_ + seconds;
  if (kind == detail::WaitKind::Realtime) s.wake = realTime_ + seconds;
}

void RoutineScheduler::ResumeSlot(std::uint32_t i) {
  Slot& s0 = slots_[i];
  Routine::Handle h = s0.handle;
  s0.running = true;
  // Cleared so that None after the resume means no wait was registered; nothing would wake such a
  // routine, so it is freed.
  s0.kind = detail::WaitKind::None;
  h.resume();
  Slot& s = slots_[i];  // the routine may have started others and grown the slots
  s.running = false;
  if (s.stopRequested || h.done() || s.kind == detail::WaitKind::None) Free(i);
}

void RoutineScheduler::Unlink(std::uint32_t i) {
  Slot& s = slots_[i];
  if (s.prevOwned >= 0) {
    slots_[s.prevOwned].nextOwned = s.nextOwned;
  } else if (s.owner && s.owner->firstRoutine_ == static_cast<std::int32_t>(i)) {
    s.owner->firstRoutine_ = s.nextOwned;
  }
  if (s.nextOwned >= 0) slots_[s.nextOwned].prevOwned = s.prevOwned;
  // With links and owner reset, a second Unlink does nothing. That happens when a routine stopped
  // while running is freed later.
  s.prevOwned = s.nextOwned = -1;
  s.owner = nullptr;
}

void RoutineScheduler::Free(std::uint32_t i) {
  Slot& s = slots_[i];
  if (!s.inUse) return;
  Unlink(i);
  Routine::Handle h = s.handle;
  s.inUse = false;
  s.gen = 0;
  s.handle = {};
  freeList_.push_back(i);
  // Comes last, with the slot already released: destructors of the routine's locals may start
  // routines and move the slots, so `s` must not be used afterwards.
  if (h) h.destroy();
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  if (handle.gen_ == 0 || handle.slot_ >= used_) return;
  Slot& s = slots_[handle.slot_];
  // A stale handle fails here even if its slot was reused, as the generation differs.
  if (!s.inUse || s.gen != handle.gen_) return;
  if (s.running) {
    // It stopped itself (or its owner was disabled from inside it): finish when it yields.
    s.stopRequested = true;
    Unlink(handle.slot_);
    return;
  }
  Free(handle.slot_);
}

void RoutineScheduler::StopAll(Behaviour* owner) {
  if (!owner) return;
  while (owner->firstRoutine_ >= 0) {
    std::uint32_t i = static_cast<std::uint32_t>(owner->firstRoutine_);
    Slot& s = slots_[i];
    if (s.running) {
      s.stopRequested = true;
      // Takes the running routine off the owner's list; otherwise this loop would never end.
      Unlink(i);
    } else {
      Free(i);
    }
  }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  if (handle.gen_ == 0 || handle.slot_ >= used_) return false;
  const Slot& s = slots_[handle.slot_];
  return s.inUse && s.gen == handle.gen_ && !s.stopRequested;
}

void RoutineScheduler::BeginFrame(std::uint64_t frame, double scaledTime, double realTime) {
  frame_ = frame;
  scaledTime_ = scaledTime;
  realTime_ = realTime;
}

void RoutineScheduler::ResumeAfterUpdate() {
  const std::uint64_t frame = frame_;
  const double scaledTime = scaledTime_;
  const double realTime = realTime_;
  ++pass_;
  // Absorbs rounding in the clocks: a wake time of 10.5 is already met at 10.4999995.
  constexpr double kEps = 1e-6;
  // Slots first used during this pass lie at n or above and are not visited.
  const std::uint32_t n = used_;
  for (std::uint32_t i = 0; i < n; ++i) {
    Slot& s = slots_[i];
    // The frame test makes a routine that began its wait this frame sit out until a later one,
    // even with Wait{0}.
    if (!s.inUse || s.running || s.stopRequested || s.suspendFrame >= frame) continue;
    bool ready = false;
    switch (s.kind) {
      case detail::WaitKind::NextFrame: ready = true; break;
      case detail::WaitKind::Scaled: ready = scaledTime + kEps >= s.wake; break;
      case detail::WaitKind::Realtime: ready = realTime + kEps >= s.wake; break;
      case detail::WaitKind::Until: ready = s.cond.check(s.cond.self); break;
      // EndOfFrame waits land here and are left to ResumeEndOfFrame.
      default: break;
    }
    if (ready) ResumeSlot(i);
  }
}

void RoutineScheduler::ResumeEndOfFrame() {
  // A wait begun in pass 2 is met in pass 3, but one begun during pass 3 is stamped 3 and holds
  // until the next frame, so a looping routine runs once per pass.
  const std::uint64_t pass = ++pass_;
  const std::uint32_t n = used_;
  for (std::uint32_t i = 0; i < n; ++i) {
    Slot& s = slots_[i];
    if (!s.inUse || s.running || s.stopRequested) continue;
    if (s.kind == detail::WaitKind::EndOfFrame && s.suspendPass < pass) ResumeSlot(i);
  }
}

void RoutineScheduler::Clear() {
  for (std::uint32_t i = 0; i < used_; ++i) {
    // Destroying a coroutine while it executes is undefined, so a running one is left alone.
    if (slots_[i].inUse && !slots_[i].running) Free(i);
  }
}

}  // namespace engine
