#include "app/services.hpp"

#include "analytics/orbitel.hpp"

namespace app {

std::string StartServices(engine::Engine& engine, const ServiceOptions& options) {
  Quillon::AccessSettings settings;
  if (std::string error = Quillon::LoadAccessSettings(options.assetsDir, settings); !error.empty()) return error;
  settings.endpointOverride = options.accessUrl;
  Quillon::Orbitel::Configure(std::move(settings));
  engine.AddAfterFirstSceneLoad([] { Quillon::Orbitel::AfterSceneLoad(); });
  return {};
}

}  // namespace app
