#pragma once
// A behaviour that turns its object a little every frame: the common load of the engine benches.
#include "engine/core/engine.hpp"

namespace benchkit {

class Spinner : public engine::Behaviour {
 public:
  float angle = 0;
  void Update() override {
    angle += 90.f * engine::Time::deltaTime;
    transform().SetLocalRotation(engine::Euler(0, angle, 0));
  }
};

// `count` spinners under one root of the active scene.
inline void AddSpinners(int count) {
  auto& root = engine::CreateGameObject("root");
  for (int i = 0; i < count; ++i) engine::CreateGameObject("spinner", &root.transform()).AddComponent<Spinner>();
}

}  // namespace benchkit
