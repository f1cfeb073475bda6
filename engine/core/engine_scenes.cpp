// The engine's scenes: builders, loading now or in the background, activation, unloading, and the
// objects kept across loads.
#include "engine/core/engine.hpp"

#include <algorithm>
#include <chrono>

#include "engine/core/resources.hpp"

namespace engine {

Scene& Engine::CreateScene(std::string_view name) {
  auto s = std::make_unique<Scene>();
  s->name_ = std::string(name);
  s->handle_ = nextSceneHandle_++;
  Scene& ref = *s;
  scenes_.push_back(std::move(s));
  return ref;
}

void Engine::RegisterBuildRoutine(std::string name, SceneBuildRoutine builder) {
  for (auto& b : builders_) {
    if (b.first == name) {
      b.second = std::move(builder);
      return;
    }
  }
  builders_.emplace_back(std::move(name), std::move(builder));
}

bool Engine::HasSceneBuilder(std::string_view name) const {
  return std::any_of(builders_.begin(), builders_.end(), [&](const auto& b) { return b.first == name; });
}

LoadingThread& Engine::loadingThread() {
  if (!loadingThread_) loadingThread_ = std::make_unique<LoadingThread>();
  return *loadingThread_;
}

SceneBuild Engine::StartBuild(Scene& scene) {
  for (auto& b : builders_) {
    if (b.first == scene.name_) return b.second(scene);
  }
  Log::Error("No scene builder registered for " + scene.name_);
  return {};
}

void Engine::ResumeBuild(SceneBuild& build, Scene& scene) {
  Scene* previous = activeScene_;
  activeScene_ = &scene;  // objects made by the builder land in the new scene
  build.Resume();
  activeScene_ = previous;
}

namespace {
void ReportBuildError(const Scene& scene, const SceneBuild& build) {
  if (build.valid() && !build.promise().error.empty()) {
    Log::Error("Building the scene " + scene.name() + " stopped: " + build.promise().error);
  }
}
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void Engine::BuildNow(Scene& scene) {
  SceneBuild build = StartBuild(scene);
  while (!build.done()) ResumeBuild(build, scene);  // no frames pass: its waits end at once
  ReportBuildError(scene, build);
  std::vector<std::function<void()>> work;
  for (auto& s : systems_) s.system->OnSceneBuilt(scene, work);
  for (auto& w : work) w();
}

void Engine::ActivateScene(Scene& scene) {
  scene.loaded_ = true;
  activeScene_ = &scene;
  for (auto& fn : scene.onActivate_) fn();
  scene.onActivate_.clear();
  // Copies: an Awake may keep its object with DontDestroyOnLoad, which takes it off the list.
  for (GameObject* root : std::vector<GameObject*>(scene.roots_)) {
    if (root->IsAlive() && root->activeSelf_) Propagate(*root, true);
  }
  // Objects the builder kept with DontDestroyOnLoad wake with the scene that made them.
  for (GameObject* root : std::vector<GameObject*>(ddolScene_->roots_)) {
    if (root->IsAlive() && root->activeSelf_ && !root->activeInHierarchy_) Propagate(*root, true);
  }
  for (auto& s : systems_) s.system->OnSceneLoaded();
  if (!firstSceneLoaded_) {
    firstSceneLoaded_ = true;
    auto hooks = std::move(afterFirstLoad_);
    for (auto& h : hooks) h();
  }
}

void Engine::UnloadScene(Scene& scene) {
  for (GameObject* root : std::vector<GameObject*>(scene.roots_)) DestroyGameObjectNow(*root);
  scene.loaded_ = false;
  for (auto& s : systems_) s.system->OnSceneUnloaded();
  scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(), [&](const auto& p) { return p.get() == &scene; }),
                scenes_.end());
}

void Engine::UnloadScenesBut(const Scene& kept) {
  std::vector<Scene*> old;
  for (auto& s : scenes_) {
    if (s->loaded_ && s.get() != ddolScene_ && s.get() != &kept) old.push_back(s.get());
  }
  for (Scene* s : old) UnloadScene(*s);
}

Scene& Engine::LoadSceneNow(std::string_view name) {
  Scene& next = CreateScene(name);
  BuildNow(next);
  UnloadScenesBut(next);
  ActivateScene(next);
  return next;
}

void Engine::QueueSceneLoad(std::string_view name) { pendingLoad_ = std::string(name); }

AsyncOperation& Engine::QueueSceneLoadAsync(std::string_view name) {
  auto op = std::make_unique<AsyncOperation>();
  op->sceneName_ = std::string(name);
  AsyncOperation& ref = *op;
  asyncOps_.push_back(std::move(op));
  return ref;
}

void Engine::WaitForLoadingThread(const detail::WorkFlag& work) {
  const auto start = std::chrono::steady_clock::now();
  work.Wait();
  frameWaitMicros_ += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

bool Engine::AdvanceBuild(AsyncOperation& op, bool urgent, double budgetSeconds) {
  SceneBuild& build = op.build_;
  const auto start = std::chrono::steady_clock::now();
  bool resumed = false;
  while (!build.done()) {
    SceneBuild::promise_type& p = build.promise();
    switch (p.wait) {
      case detail::BuildWait::Work:
        if (!p.work->finished()) {
          if (!urgent) return false;
          WaitForLoadingThread(*p.work);
        }
        break;
      case detail::BuildWait::Frame:
        if (p.waitFrame >= frame_) return false;
        break;
      case detail::BuildWait::Realtime:
        if (Time::realtimeSinceStartup + 1e-6 < p.wake) return false;
        break;
      case detail::BuildWait::None:
      case detail::BuildWait::Part: break;
    }
    // At least one part a frame, however small the budget.
    if (resumed && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= budgetSeconds) {
      return false;
    }
    ResumeBuild(build, *op.scene_);
    resumed = true;
    op.progress_ = 0.9f * build.promise().progress;
  }
  return true;
}

void Engine::StepBackgroundLoad(AsyncOperation& op) {
  const auto sliceStart = std::chrono::steady_clock::now();
  using Stage = AsyncOperation::Stage;
  // The virtual clock never waits for the machine: once activation is allowed, what is left of the
  // work is done in this frame, so the scene shows at the same frame on any machine (waits on the
  // game's clock still take their time).
  const bool urgent = options_.virtualClock && op.allowSceneActivation;
  const double budget = urgent ? 1e9 : std::max(0.0, static_cast<double>(Application::backgroundLoadingMillis)) / 1000.0;
  if (op.stage_ == Stage::Queued) {
    op.scene_ = &CreateScene(op.sceneName_);
    op.build_ = StartBuild(*op.scene_);
    if (op.build_.valid()) {
      op.build_.promise().post = [this](std::function<void()> work) { loadingThread().Post(std::move(work)); };
    }
    op.stage_ = Stage::Building;
    op.startWall_ = SteadySeconds();
    lastLoad_ = {};
    lastLoad_.scene = op.sceneName_;
  }
  if (op.stage_ != Stage::Built) ++op.frames_;
  if (op.stage_ == Stage::Building && AdvanceBuild(op, urgent, budget)) {
    ReportBuildError(*op.scene_, op.build_);
    op.build_ = {};
    std::vector<std::function<void()>> work;
    for (auto& s : systems_) s.system->OnSceneBuilt(*op.scene_, work);
    for (auto& w : work) {
      auto flag = std::make_shared<detail::WorkFlag>();
      loadingThread().Post([flag, w = std::move(w)] {
        try {
          w();
        } catch (...) {  // a system's work on its own data: nothing of the scene is lost
        }
        flag->Finish();
      });
      op.finishing_.push_back(std::move(flag));
    }
    op.stage_ = Stage::Finishing;
  }
  if (op.stage_ == Stage::Finishing) {
    if (urgent) {
      for (auto& f : op.finishing_) WaitForLoadingThread(*f);
    }
    std::erase_if(op.finishing_, [](const auto& f) { return f->finished(); });
    if (op.finishing_.empty()) {
      op.stage_ = Stage::Built;
      op.progress_ = 0.9f;
      lastLoad_.wallSeconds = SteadySeconds() - op.startWall_;
      lastLoad_.builtAt = Time::unscaledTime;
    }
  }
  lastLoad_.frames = op.frames_;
  lastLoad_.longestSliceMicros =
      std::max(lastLoad_.longestSliceMicros,
               std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sliceStart).count());
  if (op.stage_ == Stage::Built && op.allowSceneActivation) {
    UnloadScenesBut(*op.scene_);
    ActivateScene(*op.scene_);
    op.progress_ = 1.f;
    op.done_ = true;
    op.stage_ = Stage::Done;
    lastLoad_.activatedAt = Time::unscaledTime;
  }
}

void Engine::ProcessSceneLoads() {
  if (!pendingLoad_.empty()) {
    std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    LoadSceneNow(name);
  }
  // Background loads run one at a time, in the order they were asked for. By index: an Awake
  // during an activation may ask for another.
  for (std::size_t i = 0; i < asyncOps_.size(); ++i) {
    if (asyncOps_[i]->done_) continue;
    StepBackgroundLoad(*asyncOps_[i]);
    break;
  }
}

void Engine::DontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object.transform_.root()->gameObject();
  if (root->scene_ == ddolScene_) return;
  SetSceneRecursive(*root, ddolScene_);
  AddRoot(*root);
}

void Engine::UnloadUnusedAssets() {
  // The store lets go first, so the systems then see what died.
  ResourceStore* store = GetSystem<ResourceStore>();
  if (store) store->UnloadUnusedAssets();
  for (auto& s : systems_) {
    if (s.system.get() != store) s.system->UnloadUnusedAssets();
  }
}

void Engine::AddAfterFirstSceneLoad(std::function<void()> hook) {
  if (firstSceneLoaded_) {
    hook();
  } else {
    afterFirstLoad_.push_back(std::move(hook));
  }
}

}  // namespace engine
