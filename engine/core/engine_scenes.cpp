// The engine's scenes: builders, loading now or in the background, activation, unloading, and the
// objects kept across loads.
#include "engine/core/engine.hpp"

#include <algorithm>

namespace engine {

Scene& Engine::CreateScene(std::string_view name) {
  auto s = std::make_unique<Scene>();
  s->name_ = std::string(name);
  s->handle_ = nextSceneHandle_++;
  Scene& ref = *s;
  scenes_.push_back(std::move(s));
  return ref;
}

void Engine::RegisterSceneBuilder(std::string name, SceneBuilder builder) {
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

void Engine::BuildInto(Scene& scene) {
  Scene* previous = activeScene_;
  activeScene_ = &scene;  // objects created by the builder land in the new scene
  for (auto& b : builders_) {
    if (b.first == scene.name_) {
      b.second(scene);
      break;
    }
  }
  activeScene_ = previous;
}

void Engine::ActivateScene(Scene& scene) {
  scene.loaded_ = true;
  activeScene_ = &scene;
  for (std::size_t i = 0; i < scene.roots_.size(); ++i) {
    GameObject* root = scene.roots_[i];
    if (root->activeSelf_) Propagate(*root, true);
  }
  // Objects the builder kept with DontDestroyOnLoad wake with the scene that made them.
  for (std::size_t i = 0; i < ddolScene_->roots_.size(); ++i) {
    GameObject* root = ddolScene_->roots_[i];
    if (root->activeSelf_ && !root->activeInHierarchy_) Propagate(*root, true);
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

Scene& Engine::LoadSceneNow(std::string_view name) {
  if (!HasSceneBuilder(name)) Log::Error("No scene builder registered for " + std::string(name));
  Scene& next = CreateScene(name);
  BuildInto(next);
  Scene* old = activeScene_;
  if (old && old != ddolScene_) UnloadScene(*old);
  ActivateScene(next);
  return next;
}

Scene& Engine::BuildScene(std::string name, SceneBuilder builder) {
  RegisterSceneBuilder(name, std::move(builder));
  return LoadSceneNow(name);
}

void Engine::QueueSceneLoad(std::string_view name) { pendingLoad_ = std::string(name); }

AsyncOperation& Engine::QueueSceneLoadAsync(std::string_view name) {
  auto op = std::make_unique<AsyncOperation>();
  op->sceneName_ = std::string(name);
  AsyncOperation& ref = *op;
  asyncOps_.push_back(std::move(op));
  return ref;
}

void Engine::ProcessSceneLoads() {
  if (!pendingLoad_.empty()) {
    std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    LoadSceneNow(name);
  }
  for (auto& op : asyncOps_) {
    if (op->done_) continue;
    if (!op->built_) {
      if (!HasSceneBuilder(op->sceneName_)) Log::Error("No scene builder registered for " + op->sceneName_);
      op->scene_ = &CreateScene(op->sceneName_);
      BuildInto(*op->scene_);
      op->built_ = true;
      op->progress_ = 0.9f;
    } else if (op->allowSceneActivation) {
      Scene* old = activeScene_;
      if (old && old != ddolScene_ && old != op->scene_) UnloadScene(*old);
      ActivateScene(*op->scene_);
      op->progress_ = 1.f;
      op->done_ = true;
    }
  }
}

void Engine::DontDestroyOnLoad(GameObject& object) {
  GameObject* root = &object.transform_.root()->gameObject();
  if (root->scene_ == ddolScene_) return;
  SetSceneRecursive(*root, ddolScene_);
  AddRoot(*root);
}

void Engine::UnloadUnusedAssets() {
  for (auto& s : systems_) s.system->UnloadUnusedAssets();
}

void Engine::AddAfterFirstSceneLoad(std::function<void()> hook) {
  if (firstSceneLoaded_) {
    hook();
  } else {
    afterFirstLoad_.push_back(std::move(hook));
  }
}

}  // namespace engine
