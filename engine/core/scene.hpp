#pragma once
// Scenes: built by code from a registered builder, loaded in single mode or in the background.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

class Scene {
 public:
  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded_; }
  // Root objects in creation order.
  const std::vector<GameObject*>& GetRootGameObjects() const { return roots_; }

 private:
  friend class Engine;
  friend class SceneManager;
  std::string name_;
  int handle_ = 0;
  bool loaded_ = false;
  std::vector<GameObject*> roots_;
};

// Background load. The scene is built but not activated until allowSceneActivation is set.
class AsyncOperation {
 public:
  bool allowSceneActivation = true;
  float progress() const { return progress_; }
  bool isDone() const { return done_; }

 private:
  friend class Engine;
  std::string sceneName_;
  Scene* scene_ = nullptr;
  float progress_ = 0.f;
  bool done_ = false;
  bool built_ = false;
};

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
 public:
  static void RegisterBuilder(std::string name, SceneBuilder builder);
  static bool HasBuilder(std::string_view name);
  // Replaces every scene object (except those kept with DontDestroyOnLoad) at the end of the frame.
  static void LoadScene(std::string_view name);
  // Builds the scene during the next frame; activation waits for allowSceneActivation.
  static AsyncOperation& LoadSceneAsync(std::string_view name);
  static Scene& GetActiveScene();
  static void DontDestroyOnLoad(GameObject& object);
};

}  // namespace engine
