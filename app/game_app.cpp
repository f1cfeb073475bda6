#include "app/game_app.hpp"

#include "scenes/game_scene.hpp"
#include "sdk/mediation_settings.hpp"

namespace app {

std::string LoadGame(engine::Engine& engine, const GameLoadOptions& load) {
  const std::filesystem::path assets = ballgate::DefaultAssetsDir();
  mediation::LoadMediationSettings(assets / "settings.json");
  ballgate::GameSceneOptions options;
  options.testStageNum = load.testStage.value_or(-1);
  options.adTestPanel = load.adTestPanel;
  std::string error = ballgate::RegisterGameSceneFromAssets(assets, options);
  if (!error.empty()) return error;
  engine.LoadSceneNow(ballgate::kGameSceneName);
  return {};
}

}  // namespace app
