#include "app/game_app.hpp"

#include "scenes/game_scene.hpp"
#include "shell/splash_scene.hpp"

namespace app {

std::shared_ptr<const std::string> StartGame(engine::Engine& engine, std::optional<int> testStage) {
  ballgate::GameSceneOptions options;
  options.testStageNum = testStage.value_or(-1);
  options.loadError = std::make_shared<std::string>();
  ballgate::RegisterGameScene(ballgate::DefaultAssetsDir(), options);
  ballgate::RegisterSplashScene(ballgate::kGameSceneName);
  engine.LoadSceneNow(ballgate::kSplashSceneName);
  return options.loadError;
}

}  // namespace app
