#pragma once
// Scenes: built by code from a registered builder, loaded at once or in the background.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/scene_build.hpp"

namespace engine {

class GameObject;

class Scene {
 public:
  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded_; }
  // Root objects in creation order.
  const std::vector<GameObject*>& GetRootGameObjects() const { return roots_; }
  // Runs when the scene becomes the active one, before its objects wake: scene-wide settings
  // (gravity, fog, light) that must not change while another scene is still showing.
  void OnActivate(std::function<void()> fn) { onActivate_.push_back(std::move(fn)); }

 private:
  friend class Engine;
  friend class SceneManager;
  std::string name_;
  int handle_ = 0;
  bool loaded_ = false;
  std::vector<GameObject*> roots_;
  std::vector<std::function<void()>> onActivate_;
};

// A scene loading in the background. Its progress goes from 0 to 0.9 while it is built; it then
// waits for allowSceneActivation, replaces the loaded scenes (but the objects kept with
// DontDestroyOnLoad) and is done, at progress 1.
class AsyncOperation {
 public:
  bool allowSceneActivation = true;
  float progress() const { return progress_; }
  bool isDone() const { return done_; }

 private:
  friend class Engine;
  enum class Stage : std::uint8_t { Queued, Building, Finishing, Built, Done };
  std::string sceneName_;
  Scene* scene_ = nullptr;
  float progress_ = 0.f;
  bool done_ = false;
  Stage stage_ = Stage::Queued;
  SceneBuild build_;
  std::vector<std::shared_ptr<detail::WorkFlag>> finishing_;  // the systems' work on the built scene
  double startWall_ = 0;                                      // steady-clock seconds
  std::uint64_t frames_ = 0;
};

// What the last background load took.
struct SceneLoadStats {
  std::string scene;
  double wallSeconds = 0;     // from the first frame of its build to built (before activation)
  std::uint64_t frames = 0;   // frames that worked on it, to built
  double builtAt = -1;        // Time::unscaledTime when it was built, -1 before
  double activatedAt = -1;    // and when it became the active scene
  double longestSliceMicros = 0;  // the most one frame spent on it
};

// A builder that makes its scene at once, or a routine that builds it in parts (scene_build.hpp).
using SceneBuilder = std::function<void(Scene&)>;
using SceneBuildRoutine = std::function<SceneBuild(Scene&)>;

namespace detail {
SceneBuild BuildAtOnce(SceneBuilder builder, Scene& scene);
template <class F>
SceneBuildRoutine AsBuildRoutine(F builder) {
  if constexpr (std::is_same_v<std::invoke_result_t<F&, Scene&>, SceneBuild>) {
    return SceneBuildRoutine(std::move(builder));
  } else {
    return [b = SceneBuilder(std::move(builder))](Scene& s) { return BuildAtOnce(b, s); };
  }
}
}  // namespace detail

class SceneManager {
 public:
  // `builder` is a SceneBuilder or a SceneBuildRoutine.
  template <class F>
  static void RegisterBuilder(std::string name, F builder) {
    Register(std::move(name), detail::AsBuildRoutine(std::move(builder)));
  }
  static bool HasBuilder(std::string_view name);
  // Replaces every scene object (except those kept with DontDestroyOnLoad) at the end of the frame.
  static void LoadScene(std::string_view name);
  // Starts building the scene at the end of this frame, in slices of the following frames;
  // activation waits for allowSceneActivation.
  static AsyncOperation& LoadSceneAsync(std::string_view name);
  static Scene& GetActiveScene();
  static void DontDestroyOnLoad(GameObject& object);

 private:
  static void Register(std::string name, SceneBuildRoutine builder);
};

}  // namespace engine
