#include "app/game_app.hpp"

#include "scenes/game_scene.hpp"
#include "sdk/metrics.hpp"
#include "shell/splash_scene.hpp"

namespace app {

std::shared_ptr<const std::string> StartGame(engine::Engine& engine, const GameLoadOptions& load) {
  const std::filesystem::path assets = ballgate::DefaultAssetsDir();
  ballgate::GameSceneOptions options;
  options.testStageNum = load.testStage.value_or(-1);
  options.adTestPanel = load.adTestPanel;
  options.loadError = std::make_shared<std::string>();
  options.adSettings = load.adSettings;
  ballgate::RegisterGameScene(assets, options);
  ballgate::RegisterSplashScene(ballgate::kGameSceneName);
  engine.LoadSceneNow(ballgate::kSplashSceneName);
  // The splash's events manager asked the analytics SDK for its dependencies as it woke; the
  // answer comes from a worker thread at once and is taken now, so the game scene finds the manager
  // ready on any machine and clock.
  metrics::WaitForChecks(5.0);
  engine.mainThreadQueue()->Drain();
  return options.loadError;
}

}  // namespace app
