#pragma once
// Loads the next scene in the background and lets it take over on request.
#include <string>

#include "game/common.hpp"

namespace Quillon {

class AsyncSceneTransfer : public engine::Behaviour {
 public:
  // The scene to load (the game scene); set in the scene.
  std::string sceneName;

  void Start() override { loadSceneAsync(); }

  // Starts loading `sceneName` in single mode (it replaces every loaded scene when it activates)
  // with its activation held back.
  void loadSceneAsync();
  // Lets the scene activate: at once if it has loaded, else as soon as it has.
  void Transfer();

  const engine::AsyncOperation* operation() const { return asyncOp; }

 private:
  // The engine keeps its load operations for its whole life, so this outlives the behaviour.
  engine::AsyncOperation* asyncOp = nullptr;
};

}  // namespace Quillon
