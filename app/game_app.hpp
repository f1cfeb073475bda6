#pragma once
// The game scene inside the app: built from the level data in assets/ and loaded.
#include <optional>
#include <string>

#include "engine/core/engine.hpp"

namespace app {

struct GameLoadOptions {
  std::optional<int> testStage;  // plays that stage number instead of the stored progress
  bool adTestPanel = false;      // the ad test panel over the game
};

// Reads the settings file and registers the game scene from the assets folder
// ($BALLGATE_ASSETS_DIR, else the source tree's assets/), then loads it. Returns the error that
// stopped it (a malformed level file names the file, entry and field), or an empty text when the
// scene is up. A malformed settings file does not stop it: the game runs without ads.
std::string LoadGame(engine::Engine& engine, const GameLoadOptions& options);

}  // namespace app
