#pragma once
// An effect template as the scene's are: a hidden burst that plays when shown and hides itself.
#include "engine/core/engine.hpp"
#include "engine/render/particles.hpp"

namespace ballgate::testing {

inline engine::GameObject& EffectTemplate(const char* name) {
  auto& fx = engine::CreateGameObject(name);
  fx.SetActive(false);
  auto& ps = fx.AddComponent<engine::ParticleSystem>();
  ps.burstCount = 6;
  ps.lifetime = 0.2f;
  return fx;
}

}  // namespace ballgate::testing
