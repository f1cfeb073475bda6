#pragma once
// The services around the game that a run starts before its first scene: the daily access
// report (its endpoints from assets/access.json, run by the engine's start-up hook) and the
// analytics and social stand-ins' settings (assets/settings.json, read once: its ads part goes to
// the game scene). The events manager lives in the splash scene (shell/splash_scene.hpp).
#include <filesystem>
#include <string>

#include "engine/core/engine.hpp"
#include "sdk/mediation_settings.hpp"

namespace app {

struct ServiceOptions {
  std::filesystem::path assetsDir;  // where access.json and settings.json are read
  std::string accessUrl;            // --access-url: this run's endpoint; empty: the settings file's
};

struct StartedServices {
  std::string error;  // stops the run (a malformed access settings file names the file and field)
  mediation::MediationSettingsFile adSettings;  // settings.json's ads part, for the game scene
};
StartedServices StartServices(engine::Engine& engine, const ServiceOptions& options);

}  // namespace app
