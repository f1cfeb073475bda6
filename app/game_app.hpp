#pragma once
// The game inside the app: it starts on the splash scene, which loads the game scene (built from
// the level data in assets/) in the background and hands over to it.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/engine.hpp"

namespace app {

// Registers the splash and the game scene (from $BALLGATE_ASSETS_DIR, else the source tree's
// assets/) and starts the splash; `testStage` plays that stage number instead of the stored
// progress. The returned text stays empty unless the game scene's data turns out malformed while
// it loads (the error then names the file, the entry and the field, and the app is asked to quit).
std::shared_ptr<const std::string> StartGame(engine::Engine& engine, std::optional<int> testStage);

}  // namespace app
