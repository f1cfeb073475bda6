#pragma once
// The engine system that drives every tween and sequence once per frame, in the frame's tween
// phase (after Update, routines and delayed calls). Add it once per engine:
//   engine.AddSystem<tween::TweenSystem>();
// The free functions of tween.hpp and shortcuts.hpp use the current engine's TweenSystem.
#include <memory>

#include "engine/core/system.hpp"

namespace engine::tween {

namespace detail {
class Pool;
}

class TweenSystem final : public System {
 public:
  TweenSystem();
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  void OnAfterUpdate() override;

  // Tweens and sequences not yet finished or killed (sequence children included).
  int activeCount() const;
  // Slots made so far, in use or waiting in the pool for reuse.
  int poolSize() const;
  void KillAll(bool complete = false);

  detail::Pool& pool() { return *pool_; }

 private:
  std::unique_ptr<detail::Pool> pool_;
};

// The current engine's TweenSystem; aborts with a message when there is no engine or the
// system was never added.
TweenSystem& CurrentSystem();
// The same, or null when there is none.
TweenSystem* FindSystem();

}  // namespace engine::tween
