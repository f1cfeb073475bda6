#include <cstdio>
#include <cstdlib>

#include "engine/core/engine.hpp"
#include "engine/tween/pool.hpp"
#include "engine/tween/tween_system.hpp"

namespace engine::tween {

namespace {
std::uint32_t NextSerial() {
  static std::uint32_t serial = 0;  // tells the systems of successive engines apart
  return ++serial;
}

detail::Pool* PoolOf(const detail::Handle& h) {
  Engine* e = Engine::Current();
  if (!e || h.serial == 0) return nullptr;
  auto* system = e->GetSystem<TweenSystem>();
  return system && system->pool().serial() == h.serial ? &system->pool() : nullptr;
}
}  // namespace

// --- system ----------------------------------------------------------------------------------

TweenSystem::TweenSystem() : pool_(std::make_unique<detail::Pool>(NextSerial())) {}
TweenSystem::~TweenSystem() = default;

void TweenSystem::OnAfterUpdate() { pool_->Update(Time::deltaTime, Time::unscaledDeltaTime, Time::frameCount); }
int TweenSystem::activeCount() const { return pool_->liveCount(); }
int TweenSystem::poolSize() const { return pool_->size(); }
void TweenSystem::KillAll(bool complete) { pool_->KillAll(complete); }

TweenSystem& CurrentSystem() {
  Engine* e = Engine::Current();
  TweenSystem* system = e ? e->GetSystem<TweenSystem>() : nullptr;
  if (!system) {
    std::fprintf(stderr, "fatal: tweens need a TweenSystem: call engine.AddSystem<tween::TweenSystem>() first\n");
    std::abort();
  }
  return *system;
}

namespace detail {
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

int KillTweensOf(const Object* target, bool complete) {
  Engine* e = Engine::Current();
  auto* system = e ? e->GetSystem<TweenSystem>() : nullptr;
  return system ? system->pool().KillTarget(target, complete) : 0;
}

// --- settings shared by both handles ---------------------------------------------------------

namespace {
void SetTargetOf(detail::Slot& s, Object* target) {
  s.target = target;
  s.hasTarget = target != nullptr;
}
void KillHandle(const detail::Handle& h, bool complete) {
  if (detail::Pool* pool = PoolOf(h)) {
    if (pool->Resolve(h)) pool->Kill(h.index, complete);
  }
}
bool Playing(const detail::Handle& h) {
  const detail::Slot* s = detail::LiveSlot(h);
  return s && !s->paused;
}
}  // namespace

Tween& Tween::SetEase(Ease ease) {
  if (auto* s = detail::LiveSlot(h_)) s->ease = ease;
  return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
  if (auto* s = detail::LiveSlot(h_)) {
    s->loops = count < 0 ? -1 : (count == 0 ? 1 : count);
    s->loopType = type;
  }
  return *this;
}

Tween& Tween::OnComplete(Callback fn) {
  if (auto* s = detail::LiveSlot(h_)) s->onComplete = std::move(fn);
  return *this;
}

Tween& Tween::SetTarget(Object* target) {
  if (auto* s = detail::LiveSlot(h_)) SetTargetOf(*s, target);
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  if (auto* s = detail::LiveSlot(h_); s && !s->started) s->delay = detail::SanitizeSeconds(seconds);
  return *this;
}

Tween& Tween::SetUnscaled(bool unscaled) {
  if (auto* s = detail::LiveSlot(h_)) s->unscaled = unscaled;
  return *this;
}

Tween& Tween::Pause() {
  if (auto* s = detail::LiveSlot(h_)) s->paused = true;
  return *this;
}

Tween& Tween::Play() {
  if (auto* s = detail::LiveSlot(h_)) s->paused = false;
  return *this;
}

void Tween::Kill(bool complete) { KillHandle(h_, complete); }
bool Tween::IsActive() const { return detail::LiveSlot(h_) != nullptr; }
bool Tween::IsPlaying() const { return Playing(h_); }

Sequence& Sequence::Append(Tween t) {
  if (detail::Pool* pool = PoolOf(h_); pool && pool->Resolve(h_)) pool->Append(h_.index, t.handle(), false);
  return *this;
}

Sequence& Sequence::Join(Tween t) {
  if (detail::Pool* pool = PoolOf(h_); pool && pool->Resolve(h_)) pool->Append(h_.index, t.handle(), true);
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  if (detail::Pool* pool = PoolOf(h_); pool && pool->Resolve(h_)) pool->AppendInterval(h_.index, seconds);
  return *this;
}

Sequence& Sequence::OnComplete(Callback fn) {
  if (auto* s = detail::LiveSlot(h_)) s->onComplete = std::move(fn);
  return *this;
}

Sequence& Sequence::SetTarget(Object* target) {
  if (auto* s = detail::LiveSlot(h_)) SetTargetOf(*s, target);
  return *this;
}

Sequence& Sequence::SetDelay(float seconds) {
  if (auto* s = detail::LiveSlot(h_); s && !s->started) s->delay = detail::SanitizeSeconds(seconds);
  return *this;
}

Sequence& Sequence::SetUnscaled(bool unscaled) {
  if (auto* s = detail::LiveSlot(h_)) s->unscaled = unscaled;
  return *this;
}

Sequence& Sequence::Pause() {
  if (auto* s = detail::LiveSlot(h_)) s->paused = true;
  return *this;
}

Sequence& Sequence::Play() {
  if (auto* s = detail::LiveSlot(h_)) s->paused = false;
  return *this;
}

void Sequence::Kill(bool complete) { KillHandle(h_, complete); }
bool Sequence::IsActive() const { return detail::LiveSlot(h_) != nullptr; }
bool Sequence::IsPlaying() const { return Playing(h_); }

double Sequence::duration() const {
  const detail::Slot* s = detail::LiveSlot(h_);
  return s ? detail::PlayLength(*s) : 0.0;
}

}  // namespace engine::tween
