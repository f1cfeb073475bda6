#include "app/game_app.hpp"

#include "scenes/game_scene.hpp"

namespace app {

std::string LoadGame(engine::Engine& engine, std::optional<int> testStage) {
  ballgate::GameSceneOptions options;
  options.testStageNum = testStage.value_or(-1);
  options.loadError = std::make_shared<std::string>();
  ballgate::RegisterGameScene(ballgate::DefaultAssetsDir(), options);
  engine.LoadSceneNow(ballgate::kGameSceneName);
  return *options.loadError;
}

}  // namespace app
