#pragma once
// The engine: owns every object, scene, system and routine of a run, and steps the frame order:
//   1. platform events  2. Start  3. fixed steps (FixedUpdate, physics)  4. Update, routines,
//   delayed calls, tweens  5. LateUpdate, drawing, end-of-frame routines, deferred destroys.
// One engine exists at a time; the static facades (Time, Prefs, SceneManager, ...) reach it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/application.hpp"
#include "engine/core/component.hpp"
#include "engine/core/delay.hpp"
#include "engine/core/event.hpp"
#include "engine/core/gameobject.hpp"
#include "engine/core/loading_thread.hpp"
#include "engine/core/jobs.hpp"
#include "engine/core/log.hpp"
#include "engine/core/main_thread_queue.hpp"
#include "engine/core/math.hpp"
#include "engine/core/platform.hpp"
#include "engine/core/prefs.hpp"
#include "engine/core/random.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/system.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"

namespace engine {

struct EngineOptions {
  // Virtual clock: every frame lasts exactly 1/60 s. Off: the real clock, paced to the target rate.
  bool virtualClock = true;
  // Seed of the random stream; the clock when unset.
  std::optional<std::uint64_t> seed;
  // Folder of prefs.db and ballgate.log. Empty: the user's data folder when `persistent`.
  std::filesystem::path dataDir;
  // False keeps the preferences in memory and writes no log file (tests).
  bool persistent = false;
  // Threads of the job system, this one included; 0: JobSystem::DefaultThreads(). One unless
  // asked: tests and tools run many engines side by side.
  int workers = 1;
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();

  // --- frame loop ---
  void Frame();
  // Steps `frames` frames (or until Quit).
  void Step(int frames = 1);
  // Steps frames until `seconds` of unscaled time have passed.
  void StepSeconds(double seconds);
  // Runs until Quit, or `maxFrames` when not negative. Returns the number of frames run.
  std::int64_t Run(std::int64_t maxFrames = -1);
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  std::uint64_t frameCount() const { return frame_; }
  bool virtualClock() const { return options_.virtualClock; }
  static constexpr double kVirtualFrame = 1.0 / 60.0;

  // --- objects ---
  GameObject& CreateGameObject(std::string name = "GameObject", Transform* parent = nullptr);
  // Deep copy of a hierarchy. Keeps the original's local pose under `parent`, or its world pose
  // without one. References inside the copy to objects of the original point to their copies.
  GameObject& Instantiate(const GameObject& original, Transform* parent = nullptr);
  GameObject& Instantiate(const GameObject& original, Vector3 position, Quaternion rotation, Transform* parent);
  // Takes effect at the end of the frame (or after `delay` seconds of scaled time).
  void Destroy(Object& object, float delay = 0.f);
  std::size_t objectCount() const { return objects_.size(); }
  // Transforms given a new parent so far (`Transform::SetParent`): a system that keeps what it
  // found in the hierarchy looks again only when this moved.
  std::uint64_t parentChanges() const { return parentChanges_; }
  // An active object with this name (the first found; destroying objects reorders the search).
  GameObject* Find(std::string_view name) const;
  // The first T on an active object of a loaded scene: scenes in loading order, then their objects
  // in creation order. During a scene's activation its objects count as soon as the scene does,
  // so an Awake finds what wakes after it.
  template <class T>
  T* FindObjectOfType() const;

  // --- scenes ---
  // Builds and activates a scene at once (start-up, tests). Unloads the active scene first.
  Scene& LoadSceneNow(std::string_view name);
  // Registers `builder` (a SceneBuilder or a SceneBuildRoutine) under `name` and loads it at once.
  template <class F>
  Scene& BuildScene(std::string name, F builder) {
    RegisterSceneBuilder(name, std::move(builder));
    return LoadSceneNow(name);
  }
  Scene& activeScene() { return *activeScene_; }
  void DontDestroyOnLoad(GameObject& object);
  void QueueSceneLoad(std::string_view name);
  AsyncOperation& QueueSceneLoadAsync(std::string_view name);
  template <class F>
  void RegisterSceneBuilder(std::string name, F builder) {
    RegisterBuildRoutine(std::move(name), detail::AsBuildRoutine(std::move(builder)));
  }
  void RegisterBuildRoutine(std::string name, SceneBuildRoutine builder);
  bool HasSceneBuilder(std::string_view name) const;
  // The last background load (empty before the first).
  const SceneLoadStats& lastSceneLoad() const { return lastLoad_; }
  // Releases the assets nothing references any longer: the resource store's first, then what the
  // systems keep of them (the renderer's copies of meshes and textures).
  void UnloadUnusedAssets();
  // The same at the end of this frame, after its destroys (what was just destroyed goes too).
  void UnloadUnusedAssetsAtEndOfFrame() { unloadAssetsDue_ = true; }
  // Runs once, after the first scene has been activated.
  void AddAfterFirstSceneLoad(std::function<void()> hook);
  // Runs when the engine ends, after its objects are gone and before its systems (newest first).
  void AddShutdownHook(std::function<void()> hook) { shutdownHooks_.push_back(std::move(hook)); }
  // Tells engine runs apart: never 0, never reused in the process.
  std::uint64_t runId() const { return runId_; }

  // --- systems ---
  template <class S, class... Args>
  S& AddSystem(Args&&... args) {
    auto s = std::make_unique<S>(std::forward<Args>(args)...);
    S& ref = *s;
    systems_.push_back({std::type_index(typeid(S)), std::move(s)});
    return ref;
  }
  // The system of type S, or the first one implementing the interface S.
  template <class S>
  S* GetSystem() const {
    if constexpr (std::is_base_of_v<System, S>) {
      for (const auto& e : systems_) {
        if (e.type == std::type_index(typeid(S))) return static_cast<S*>(e.system.get());
      }
    }
    for (const auto& e : systems_) {
      if (auto* p = dynamic_cast<S*>(e.system.get())) return p;
    }
    return nullptr;
  }

  // --- services ---
  PrefsStore& prefs() { return prefs_; }
  // Worker threads made with the engine, for systems that split their work (physics).
  JobSystem& jobs() { return jobs_; }
  RoutineScheduler& routines() { return scheduler_; }
  // Started with its first piece of work.
  LoadingThread& loadingThread();
  // Delays of class-wide modules, on the real-time clock (see delay.hpp).
  Delays& delays() { return delays_; }
  // Calls from other threads, drained at the start of each frame's platform step. Shared, so a
  // thread that holds it may post after the engine has ended (the post is then dropped).
  const std::shared_ptr<MainThreadQueue>& mainThreadQueue() const { return mainThread_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  bool isFocused() const { return focused_; }
  bool isPaused() const { return paused_; }
  // Pointer events for the input system (from SDL, a test or the autoplay bot).
  PointerQueue& pointerQueue() { return pointerQueue_; }
  // From the platform layer.
  void SendApplicationPause(bool paused);
  void SendApplicationFocus(bool focused);

  // Wall-clock cost of the last frame's own work, in microseconds: drawing and presenting are not
  // counted, nor waiting for the loading thread (on the virtual clock a load whose activation is
  // allowed finishes in that frame, see StepBackgroundLoad).
  double lastFrameMicros() const { return lastFrameMicros_; }
  // The last frame's wait for the loading thread.
  double lastFrameWaitMicros() const { return lastFrameWaitMicros_; }

 private:
  friend class GameObject;
  friend class Behaviour;
  friend class Transform;

  struct SystemEntry {
    std::type_index type;
    std::unique_ptr<System> system;
  };
  struct DelayedCall {
    Ref<Behaviour> owner;
    double due;
    Function<void()> fn;
  };
  struct PendingDestroy {
    Ref<Object> target;
    double due;
  };

  // lifecycle plumbing
  void OnComponentAttached(GameObject& go, Component& c);
  void OnActiveSelfChanged(GameObject& go);
  void OnParentChanged(GameObject& go);
  void Propagate(GameObject& go, bool active);
  // Brings activeInHierarchy of `go` and below in line with its own flag and its parent's.
  void Reactivate(GameObject& go);
  // Calls f(behaviour) for every active and enabled behaviour (in loaded scenes only, if asked).
  template <class F>
  void ForEachActiveBehaviour(bool loadedScenesOnly, F&& f);
  void ActivateBehaviour(Behaviour& b);
  void DeactivateBehaviour(Behaviour& b);
  void RegisterUpdates(Behaviour& b);
  void UnregisterUpdates(Behaviour& b);
  void CompactLists();
  bool SceneActivated(const Scene* s) const;
  void AddRoot(GameObject& go);
  void RemoveRoot(GameObject& go);
  void SetSceneRecursive(GameObject& go, Scene* s);

  void RunStarts();
  void RunDelayedCalls();
  void ProcessDestroys(bool all);
  void DestroyNow(Object& object);
  void DestroyGameObjectNow(GameObject& go);
  void ProcessSceneLoads();
  Scene& CreateScene(std::string_view name);
  SceneBuild StartBuild(Scene& scene);
  // Runs one part of `build` with the objects it makes landing in `scene`.
  void ResumeBuild(SceneBuild& build, Scene& scene);
  void BuildNow(Scene& scene);
  void StepBackgroundLoad(AsyncOperation& op);
  bool AdvanceBuild(AsyncOperation& op, bool urgent, double budgetSeconds);
  void WaitForLoadingThread(const detail::WorkFlag& work);
  void ActivateScene(Scene& scene);
  void UnloadScene(Scene& scene);
  // Single mode: every loaded scene but `kept` and the one of the objects kept across loads.
  void UnloadScenesBut(const Scene& kept);
  GameObject& CloneRecursive(const GameObject& src, Scene* scene, std::vector<std::pair<const Object*, Object*>>& map);

  void ScheduleDelayedCall(Behaviour& owner, double seconds, Function<void()> fn);
  void CancelDelayedCalls(const Behaviour& owner);
  bool HasDelayedCalls(const Behaviour& owner) const;

  EngineOptions options_;
  JobSystem jobs_{options_.workers};
  std::filesystem::path dataDir_;
  PrefsStore prefs_;
  RoutineScheduler scheduler_;
  PointerQueue pointerQueue_;
  std::vector<SystemEntry> systems_;

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* activeScene_ = nullptr;
  Scene* ddolScene_ = nullptr;
  int nextSceneHandle_ = 1;
  std::vector<std::pair<std::string, SceneBuildRoutine>> builders_;
  std::string pendingLoad_;
  std::vector<std::unique_ptr<AsyncOperation>> asyncOps_;
  std::unique_ptr<LoadingThread> loadingThread_;
  bool unloadAssetsDue_ = false;
  SceneLoadStats lastLoad_;
  std::vector<std::function<void()>> afterFirstLoad_;
  std::vector<std::function<void()>> shutdownHooks_;
  std::uint64_t runId_ = 0;
  Delays delays_;
  std::shared_ptr<MainThreadQueue> mainThread_ = std::make_shared<MainThreadQueue>();
  bool firstSceneLoaded_ = false;

  std::vector<Behaviour*> updateList_, fixedList_, lateList_;
  bool listsDirty_ = false;
  std::vector<Ref<Behaviour>> startQueue_;
  std::vector<DelayedCall> delayed_;
  std::vector<PendingDestroy> destroyQueue_;

  std::uint64_t frame_ = 0;
  std::uint64_t parentChanges_ = 0;
  double fixedAccumulator_ = 0;
  std::chrono::steady_clock::time_point startClock_;
  std::chrono::steady_clock::time_point lastClock_;
  double lastFrameMicros_ = 0;
  double lastFrameWaitMicros_ = 0;
  double frameWaitMicros_ = 0;
  bool quitRequested_ = false;
  bool focused_ = true;
  bool paused_ = false;
  bool inFrame_ = false;
};

template <class T>
T* Engine::FindObjectOfType() const {
  struct Walk {
    static T* In(const GameObject& go) {
      if (!go.activeSelf()) return nullptr;
      if (T* t = go.GetComponent<T>()) return t;
      for (Transform* child : go.transform().children()) {
        if (T* t = In(child->gameObject())) return t;
      }
      return nullptr;
    }
  };
  for (const auto& s : scenes_) {
    if (!s->loaded_) continue;
    for (GameObject* root : s->roots_) {
      if (T* t = Walk::In(*root)) return t;
    }
  }
  return nullptr;
}

// Free functions on the current engine.
GameObject& CreateGameObject(std::string name = "GameObject", Transform* parent = nullptr);
GameObject& Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject& Instantiate(const GameObject& original, Vector3 position, Quaternion rotation, Transform* parent);
void Destroy(Object& object, float delay = 0.f);
inline void Destroy(Object* object, float delay = 0.f) {
  if (object) Destroy(*object, delay);
}
template <class T>
T* FindObjectOfType() {
  Engine* e = Engine::Current();
  return e ? e->FindObjectOfType<T>() : nullptr;
}

}  // namespace engine
