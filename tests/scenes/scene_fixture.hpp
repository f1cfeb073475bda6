#pragma once
// The real game scene on a headless engine (SceneWorld), built from the real assets or from a
// small level made in code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "scenes/game_scene.hpp"
#include "tests/scenes/scene_world.hpp"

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

}  // namespace ballgate::scenetest
