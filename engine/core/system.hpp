#pragma once
// Engine systems: physics, tweens, input, UI and drawing plug into the frame order here.
#include <functional>
#include <vector>

namespace engine {

class Engine;
class Scene;

// Hooks are called in the order the systems were added to the engine.
class System {
 public:
  virtual ~System() = default;
  // 1. Platform events (input, window focus and pause, quit).
  virtual void OnPlatformEvents() {}
  // 3. Once per fixed step, after every FixedUpdate: the physics step and its callbacks.
  virtual void OnFixedStep(float /*dt*/) {}
  // 4. After Update, routines and delayed calls: tweens.
  virtual void OnAfterUpdate() {}
  // 5. After LateUpdate: layout, then drawing.
  virtual void OnLateUpdate() {}
  virtual void OnRender() {}
  // 5. After the end-of-frame routines (screenshots, frame pacing).
  virtual void OnEndOfFrame() {}
  // A scene's builder has made all its objects (before they wake). The system may add work for
  // the loading thread (its own data only: no engine objects, no log), which a background load
  // finishes before the scene counts as built; a scene loaded at once runs it at once.
  virtual void OnSceneBuilt(Scene& /*scene*/, std::vector<std::function<void()>>& /*work*/) {}
  // A scene has been activated (its objects are awake, none has started): the moment to prepare
  // for them outside play.
  virtual void OnSceneLoaded() {}
  // A scene's objects have been destroyed.
  virtual void OnSceneUnloaded() {}
  virtual void UnloadUnusedAssets() {}
};

}  // namespace engine
