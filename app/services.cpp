#include "app/services.hpp"

#include "analytics/orbitel.hpp"
#include "sdk/settings.hpp"

namespace app {

std::string StartServices(engine::Engine& engine, const ServiceOptions& options) {
  Quillon::AccessSettings access;
  if (std::string error = Quillon::LoadAccessSettings(options.assetsDir, access); !error.empty()) return error;
  access.endpointOverride = options.accessUrl;
  Quillon::Orbitel::Configure(std::move(access));
  sdk::LoadSettings(options.assetsDir / "settings.json");  // a malformed part is logged, defaults stay
  engine.AddAfterFirstSceneLoad([] { Quillon::Orbitel::AfterSceneLoad(); });
  return {};
}

}  // namespace app
