#pragma once
// The real game scene on a headless engine (input, UI, physics, tweens in the app's order), built
// from the real assets or from a small level made in code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/input/input.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/ui/ui_system.hpp"
#include "scenes/game_scene.hpp"

namespace ballgate::scenetest {

inline std::filesystem::path AssetsDir() {
  const char* src = std::getenv("BALLGATE_SOURCE_DIR");
  return src ? std::filesystem::path(src) / "assets" : DefaultAssetsDir();
}

// The real data, loaded once per test binary.
inline const LevelData& RealLevel() {
  static const LevelData level = [] {
    LevelLoad load = LoadLevelData(AssetsDir());
    EXPECT_TRUE(load) << load.error;
    return load ? *load.data : LevelData{};
  }();
  return level;
}

struct SceneWorld {
  explicit SceneWorld(const LevelData& level, int testStage = -1, engine::EngineOptions options = {}) : engine(options) {
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    engine.AddSystem<PhysicsWorld>();
    engine.AddSystem<tween::TweenSystem>();
    GameSceneOptions o;
    o.testStageNum = testStage;
    engine.BuildScene(kGameSceneName, [&](Scene&) { scene = BuildGameScene(level, o); });
    engine.Frame();  // Start: the first track is built
  }
  Engine engine;
  GameScene scene;
};

}  // namespace ballgate::scenetest
