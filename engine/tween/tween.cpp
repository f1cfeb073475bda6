/*
 * Connects the public tween and sequence handles to the slots of the pool owned by the current
 * engine's TweenSystem. Creating a tween or sequence goes through CurrentSystem, which aborts when
 * there is no system. Later calls on a handle look its slot up again each time and do nothing when
 * it no longer resolves, so chained setters work on inert handles too.
 */
#include <cstdio>
#include <cstdlib>

#include "engine/core/engine.hpp"
#include "engine/tween/detail/pool.hpp"
#include "engine/tween/tween_system.hpp"

namespace engine::tween {

namespace {
// Increments before returning, so the first system gets 1 and 0 stays reserved for default
// handles. A handle made under serial 1 then cannot match a slot of the system with serial 2, even
// at the same index and generation.
std::uint32_t NextSerial() {
  static std::uint32_t serial = 0;  // tells the systems of successive engines apart
  return ++serial;
}
}  // namespace

// --- system ----------------------------------------------------------------------------------

TweenSystem::TweenSystem() : pool_(std::make_unique<detail::Pool>(NextSerial())) {
  pool_->Reserve(512);  // a busy stage runs a few hundred at once
}
// Defined here because the header only forward-declares Pool, and unique_ptr needs the complete
// type to delete it.
TweenSystem::~TweenSystem() = default;

// Both deltas are passed because the choice of scaled or unscaled time is made per slot.
void TweenSystem::OnAfterUpdate() { pool_->Update(Time::deltaTime, Time::unscaledDeltaTime, Time::frameCount); }
int TweenSystem::activeCount() const { return pool_->liveCount(); }
int TweenSystem::poolSize() const { return pool_->size(); }
void TweenSystem::KillAll(bool complete) { pool_->KillAll(complete); }

TweenSystem* FindSystem() {
  Engine* e = Engine::Current();
  return e ? e->GetSystem<TweenSystem>() : nullptr;
}

TweenSystem& CurrentSystem() {
  TweenSystem* system = FindSystem();
  if (!system) {
    std::fprintf(stderr, "fatal: tweens need a TweenSystem: call engine.AddSystem<tween::TweenSystem>() first\n");
    std::abort();
  }
  return *system;
}

namespace detail {
// The getter is only stored, not called, so the start value is not read at creation. The fresh
// handle's index is used directly, with no need to resolve it.
Tween Create(Kind kind, Getter get, Setter set, Vector4 end, float seconds) {
  Pool& pool = CurrentSystem().pool();
  const Handle h = pool.Allocate(kind);
  Slot& s = pool.At(h.index);
  s.get = std::move(get);
  s.set = std::move(set);
  s.end = end;
  s.duration = SanitizeSeconds(seconds);
  return Tween::FromHandle(h);
}
}  // namespace detail

Sequence NewSequence() { return Sequence::FromHandle(CurrentSystem().pool().Allocate(detail::Kind::Sequence)); }

// Uses FindSystem, so calling it without an engine or system returns 0 instead of aborting.
int KillTweensOf(const Object* target, bool complete) {
  TweenSystem* system = FindSystem();
  return system ? system->pool().KillTarget(target, complete) : 0;
}

// --- handles -------------------------------------------------------------------------------

namespace detail {

template <class Self>
Self& Controls<Self>::OnComplete(Callback fn) {
  if (auto* s = LiveSlot(h_)) s->onComplete = std::move(fn);
  return static_cast<Self&>(*this);
}

template <class Self>
Self& Controls<Self>::SetTarget(Object* target) {
  // Passing null clears hasTarget as well, which detaches the tween from its former target.
  if (auto* s = LiveSlot(h_)) {
    s->target = target;
    s->hasTarget = target != nullptr;
  }
  return static_cast<Self&>(*this);
}

template <class Self>
Self& Controls<Self>::SetDelay(float seconds) {
  // Ignored once the tween has started, as the delay is already over by then.
  if (auto* s = LiveSlot(h_); s && !s->started) s->delay = SanitizeSeconds(seconds);
  return static_cast<Self&>(*this);
}

template <class Self>
Self& Controls<Self>::SetUnscaled(bool unscaled) {
  if (auto* s = LiveSlot(h_)) s->unscaled = unscaled;
  return static_cast<Self&>(*this);
}

template <class Self>
Self& Controls<Self>::Pause() {
  // Only sets a flag: the slot stays live, so IsActive remains true while IsPlaying turns false.
  if (auto* s = LiveSlot(h_)) s->paused = true;
  return static_cast<Self&>(*this);
}

template <class Self>
Self& Controls<Self>::Play() {
  if (auto* s = LiveSlot(h_)) s->paused = false;
  return static_cast<Self&>(*this);
}

template <class Self>
void Controls<Self>::Kill(bool complete) {
  // Pool::Kill takes a bare index, so the handle is resolved first; otherwise a stale one could
  // kill whichever tween now occupies the reused slot.
  if (Pool* pool = PoolFor(h_); pool && pool->Resolve(h_)) pool->Kill(h_.index, complete);
}

template <class Self>
bool Controls<Self>::IsActive() const {
  return LiveSlot(h_) != nullptr;
}

template <class Self>
bool Controls<Self>::IsPlaying() const {
  const Slot* s = LiveSlot(h_);
  return s && !s->paused;
}

// The member templates are defined in this source file, so both handle types are instantiated here
// for other files to link against.
template class Controls<Tween>;
template class Controls<Sequence>;

}  // namespace detail

Tween& Tween::SetEase(Ease ease) {
  if (auto* s = detail::LiveSlot(h_)) s->ease = ease;
  return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
  if (auto* s = detail::LiveSlot(h_)) {
    // Normalises the count so that a stored value is -1 or at least 1: -5 becomes -1, 0 becomes 1
    // and 3 stays 3.
    s->loops = count < 0 ? -1 : (count == 0 ? 1 : count);
    s->loopType = type;
  }
  return *this;
}

Sequence& Sequence::Append(Tween t) {
  // Only the sequence's own handle is checked here; the child's goes to the pool as it is. The
  // last argument is false to play after the previous entry and true, in Join, to play alongside
  // it.
  if (detail::Pool* pool = PoolFor(h_); pool && pool->Resolve(h_)) pool->Append(h_.index, t.handle(), false);
  return *this;
}

Sequence& Sequence::Join(Tween t) {
  if (detail::Pool* pool = PoolFor(h_); pool && pool->Resolve(h_)) pool->Append(h_.index, t.handle(), true);
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  if (detail::Pool* pool = PoolFor(h_); pool && pool->Resolve(h_)) pool->AppendInterval(h_.index, seconds);
  return *this;
}

double Sequence::duration() const {
  const detail::Slot* s = detail::LiveSlot(h_);
  // An inert or finished sequence reports 0.
  return s ? detail::PlayLength(*s) : 0.0;
}

}  // namespace engine::tween
