#pragma once
// The game inside the app: it starts on the splash scene, which loads the game scene (built from
// the level data in assets/) in the background and hands over to it.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/engine.hpp"
#include "sdk/mediation_settings.hpp"

namespace app {

struct GameLoadOptions {
  std::optional<int> testStage;  // plays that stage number instead of the stored progress
  bool adTestPanel = false;      // the ad test panel over the game
  // The ads' part of settings.json (StartServices read it); none keeps the SDK's defaults.
  std::optional<mediation::MediationSettingsFile> adSettings;
};

// Registers the splash and the game scene (from the assets folder: $BALLGATE_ASSETS_DIR, else the
// source tree's assets/) and starts the splash, whose events manager is ready (the analytics SDK's
// answer handed over) before the first frame. The game scene reads its level data behind the
// splash and applies the ads' settings once its fonts are in; malformed ones do not stop it: the
// game runs without ads. The returned text stays empty unless the level data turns out malformed
// (the error then names the file, the entry and the field, and the app is asked to quit).
std::shared_ptr<const std::string> StartGame(engine::Engine& engine, const GameLoadOptions& options);

}  // namespace app
