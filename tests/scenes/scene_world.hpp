#pragma once
// The real game scene on a headless engine (input, UI, physics, tweens in the app's order). Free of
// the test framework, so benchmarks use it too.
#include <functional>

#include "engine/input/input.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/ui/ui_system.hpp"
#include "scenes/game_scene.hpp"

namespace ballgate::scenetest {
using namespace engine;  // tests reach past the game's own names

struct SceneWorld {
  // `beforeBuild` runs once the systems are in and before the scene is built: stored progress, a
  // renderer. Without a seed of its own the world takes a fixed one, so a run repeats exactly (the
  // clock's seed once in a few hundred runs left no gate label in view mid-track).
  explicit SceneWorld(const LevelData& level, int testStage = -1, engine::EngineOptions options = {},
                      const std::function<void(Engine&)>& beforeBuild = {})
      : engine(Seeded(std::move(options))) {
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    engine.AddSystem<PhysicsWorld>();
    engine.AddSystem<tween::TweenSystem>();
    if (beforeBuild) beforeBuild(engine);
    GameSceneOptions o;
    o.testStageNum = testStage;
    engine.BuildScene(kGameSceneName, [&](Scene&) { scene = BuildGameScene(level, o); });
    engine.Frame();  // Start: the first track is built
  }
  Engine engine;
  GameScene scene;

 private:
  static engine::EngineOptions Seeded(engine::EngineOptions options) {
    if (!options.seed) options.seed = 1;
    return options;
  }
};

}  // namespace ballgate::scenetest
