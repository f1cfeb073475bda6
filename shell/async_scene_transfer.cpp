#include "shell/async_scene_transfer.hpp"

namespace Quillon {

void AsyncSceneTransfer::loadSceneAsync() {
  asyncOp = &ballgate::SceneManager::LoadSceneAsync(sceneName);
  asyncOp->allowSceneActivation = false;
}

void AsyncSceneTransfer::Transfer() {
  // Asked before the load began (before Start), there is nothing to let go yet.
  if (asyncOp) asyncOp->allowSceneActivation = true;
}

}  // namespace Quillon
