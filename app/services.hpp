#pragma once
// The services around the game that a run starts before its first scene: the daily access
// report (its endpoints from assets/access.json, run by the engine's start-up hook) and the
// analytics and social stand-ins' settings (assets/settings.json). The events manager lives in the
// splash scene (shell/splash_scene.hpp).
#include <filesystem>
#include <string>

#include "engine/core/engine.hpp"

namespace app {

struct ServiceOptions {
  std::filesystem::path assetsDir;  // where access.json and settings.json are read
  std::string accessUrl;            // --access-url: this run's endpoint; empty: the settings file's
};

// Returns the error that stops the run (a malformed settings file names the file and field), or
// an empty text.
std::string StartServices(engine::Engine& engine, const ServiceOptions& options);

}  // namespace app
