#include "app/game_app.hpp"

#include "scenes/game_scene.hpp"

namespace app {

std::string LoadGame(engine::Engine& engine, std::optional<int> testStage) {
  ballgate::GameSceneOptions options;
  options.testStageNum = testStage.value_or(-1);
  std::string error = ballgate::RegisterGameSceneFromAssets(ballgate::DefaultAssetsDir(), options);
  if (!error.empty()) return error;
  engine.LoadSceneNow(ballgate::kGameSceneName);
  return {};
}

}  // namespace app
