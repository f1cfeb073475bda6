#pragma once
// The game scene inside the app: built from the level data in assets/ and loaded.
#include <optional>
#include <string>

#include "engine/core/engine.hpp"

namespace app {

// Registers the game scene from the assets folder ($BALLGATE_ASSETS_DIR, else the source tree's
// assets/) and loads it; `testStage` plays that stage number instead of the stored progress.
// Returns the error that stopped it (a malformed level file names the file, entry and field), or
// an empty text when the scene is up.
std::string LoadGame(engine::Engine& engine, std::optional<int> testStage);

}  // namespace app
