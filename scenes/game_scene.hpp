#pragma once
// The game scene: the tube with its cylinder and segment slots, the road, the starting balls and
// the pools, the ending area with its castle and enemy variants, the cannon, gold box and gems,
// the effects, the follow camera, lights, fog, colour sets and the HUD, wired as the game classes
// expect. Built by code from the level data (scenes/level_data.hpp); registered under "Game".
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/scene_build.hpp"
#include "engine/physics/collider.hpp"
#include "scenes/level_data.hpp"
#include "sdk/mediation_settings.hpp"

namespace ballgate {

inline constexpr const char* kGameSceneName = "Game";

struct GameSceneOptions {
  // 0 or more forces that stage at launch; negative plays the stored progress.
  int testStageNum = -1;
  // The ad test panel (five buttons for testers) over the game.
  bool adTestPanel = false;
  // Receives the error of a malformed data file besides the log (the app reports it at exit).
  std::shared_ptr<std::string> loadError;
  // The ads' settings, applied once the fonts are in (the test cards have labels); none keeps the
  // SDK's own.
  std::optional<mediation::MediationSettingsFile> adSettings;
};

// What the builder made, for tests and tools. Everything is also reachable through the managers'
// singleton slots.
struct GameScene {
  Ref<GameObject> managers, pool, startBalls, rotator, stages, road, endingSet, castleEnding, enemyEnding, goalLine,
      cannonBase, cannon, aimPoint, endingTarget, goldBox, gemBurst, boxChecker, castleSet, camera, effects, hud,
      monetization, adTestPanel;
  Ref<GameObject> ballTemplate, shotTemplate, wallCrash, ballCrash, bulletHit;
};

// Gravity leans along the track and the balls slide with little friction against a drag, so they
// settle at about 5 units a second (see scenes/README.md).
inline constexpr float kTrackGravityZ = 1.5f;
inline constexpr float kBallDrag = 0.3f;
inline constexpr float kBallFriction = 0.02f;

// Builds the scene into the scene being loaded, at once (call it from a scene builder).
GameScene BuildGameScene(const LevelData& level, const GameSceneOptions& options);

// The game scene's builder as a routine, for a background load: on the loading thread it reads and
// checks the data files of `assetsDir` (levels, castles, the settings resources), makes the
// materials, paints the HUD's sprites, loads the fonts and makes the sounds; then it makes the
// objects on the main thread in parts. On a malformed file it makes nothing: the error (naming the
// file, the entry and the field) is logged and put in options.loadError, and the application is
// asked to quit. `out`, when given, receives what was made and must outlive the load.
SceneBuild LoadGameScene(std::filesystem::path assetsDir, GameSceneOptions options, GameScene* out = nullptr);

// Registers LoadGameScene under "Game" with the current engine.
void RegisterGameScene(std::filesystem::path assetsDir, GameSceneOptions options = {});

}  // namespace ballgate
