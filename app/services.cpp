/*
 * Loads the settings of the services around the game and schedules the access report for after the
 * first scene load.
 */
#include "app/services.hpp"

#include "analytics/orbitel.hpp"
#include "sdk/settings.hpp"

namespace app {

StartedServices StartServices(engine::Engine& engine, const ServiceOptions& options) {
  StartedServices started;
  Quillon::AccessSettings access;
  started.error = Quillon::LoadAccessSettings(options.assetsDir, access);
  // Nothing is configured or hooked yet, so the caller must check error before going on.
  if (!started.error.empty()) return started;
  access.endpointOverride = options.accessUrl;
  Quillon::Orbitel::Configure(std::move(access));
  sdk::SettingsFile settings = sdk::ReadSettingsFile(options.assetsDir / "settings.json");
  sdk::ApplyServices(settings);  // a malformed part is logged, defaults stay
  started.adSettings = std::move(settings.ads);
  engine.AddAfterFirstSceneLoad([] { Quillon::Orbitel::AfterSceneLoad(); });
  return started;
}

}  // namespace app
