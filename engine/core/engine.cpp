#include "engine/core/engine.hpp"

#include <SDL2/SDL_filesystem.h>

#include <algorithm>
#include <thread>

#include "engine/core/detail/clone.hpp"

namespace engine {

namespace {
Engine* g_engine = nullptr;
}  // namespace

std::filesystem::path Application::defaultDataPath() {
  if (char* p = SDL_GetPrefPath("", "ballgate")) {
    std::filesystem::path path(p);
    SDL_free(p);
    return path;
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local/share/ballgate";
}

Engine* Engine::Current() { return g_engine; }

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
  g_engine = this;
  Time::deltaTime = Time::unscaledDeltaTime = 0.f;
  Time::time = Time::unscaledTime = Time::realtimeSinceStartup = Time::fixedTime = 0.0;
  Time::timeScale = 1.f;
  Time::fixedDeltaTime = 0.02f;
  Time::frameCount = 0;
  Time::inFixedTimeStep = false;
  Application::targetFrameRate = -1;
  Screen::width = 540;
  Screen::height = 960;

  std::uint64_t seed = options_.seed.value_or(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  Random::InitState(seed);

  if (options_.persistent) {
    dataDir_ = options_.dataDir.empty() ? Application::defaultDataPath() : options_.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    if (!ec) Log::OpenFile(dataDir_ / "ballgate.log");
    prefs_.Open(dataDir_ / "prefs.db");
  } else {
    dataDir_ = options_.dataDir;
  }

  ddolScene_ = &CreateScene("DontDestroyOnLoad");
  ddolScene_->loaded_ = true;
  activeScene_ = &CreateScene("Untitled");
  activeScene_->loaded_ = true;
  startClock_ = lastClock_ = std::chrono::steady_clock::now();
  // Room for a full game scene (pools of balls and shots included), so showing objects during play
  // never grows the engine's lists.
  updateList_.reserve(4096);
  fixedList_.reserve(4096);
  lateList_.reserve(4096);
  startQueue_.reserve(4096);
  delayed_.reserve(256);
  destroyQueue_.reserve(256);
  detail::WarmRoutineFrames(32, 1024);
}

template <class F>
void Engine::ForEachActiveBehaviour(bool loadedScenesOnly, F&& f) {
  for (auto& s : scenes_) {
    if (loadedScenesOnly && !s->loaded_) continue;
    // Copies: a behaviour may create or re-parent objects while it hears the call.
    for (GameObject* root : std::vector<GameObject*>(s->roots_)) {
      std::vector<Behaviour*> bs;
      root->GetComponentsInChildren<Behaviour>(bs);
      for (Behaviour* b : bs) {
        if (b->isActiveAndEnabled()) f(*b);
      }
    }
  }
}

Engine::~Engine() {
  // Quit: every active behaviour hears it, then the store is saved.
  ForEachActiveBehaviour(true, [](Behaviour& b) { b.OnApplicationQuit(); });
  prefs_.Save();
  ProcessDestroys(true);
  for (auto& s : scenes_) {
    for (GameObject* root : std::vector<GameObject*>(s->roots_)) DestroyGameObjectNow(*root);
  }
  objects_.clear();
  scheduler_.Clear();
  delayed_.clear();
  while (!systems_.empty()) systems_.pop_back();  // reverse order of adding
  prefs_.Close();
  if (options_.persistent) Log::CloseFile();
  if (g_engine == this) g_engine = nullptr;
}

// --- frame loop ------------------------------------------------------------------------------

void Engine::Frame() {
  inFrame_ = true;
  ++frame_;
  auto now = std::chrono::steady_clock::now();
  double dt;
  if (options_.virtualClock) {
    dt = kVirtualFrame;
    Time::realtimeSinceStartup += dt;
  } else {
    dt = std::chrono::duration<double>(now - lastClock_).count();
    dt = std::clamp(dt, 0.0, 1.0 / 3.0);  // a stall never turns into a burst of physics steps
    Time::realtimeSinceStartup = std::chrono::duration<double>(now - startClock_).count();
  }
  lastClock_ = now;
  const float scale = std::max(0.f, Time::timeScale);
  Time::unscaledDeltaTime = static_cast<float>(dt);
  Time::deltaTime = static_cast<float>(dt * scale);
  Time::time += dt * scale;
  Time::unscaledTime += dt;
  Time::frameCount = frame_;
  scheduler_.BeginFrame(frame_, Time::time, Time::realtimeSinceStartup);
  auto workStart = std::chrono::steady_clock::now();

  // 1. Platform events.
  for (auto& s : systems_) s.system->OnPlatformEvents();

  // 2. Start.
  RunStarts();
  if (listsDirty_) CompactLists();

  // 3. Fixed steps.
  fixedAccumulator_ += dt * scale;
  const double fixedDt = Time::fixedDeltaTime;
  int steps = 0;
  const float frameDelta = Time::deltaTime;
  while (fixedAccumulator_ + 1e-9 >= fixedDt && steps < 16) {
    Time::inFixedTimeStep = true;
    Time::deltaTime = Time::fixedDeltaTime;
    Time::fixedTime += fixedDt;
    const std::size_t n = fixedList_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Behaviour* b = fixedList_[i];
      if (b && b->started_) b->FixedUpdate();
    }
    for (auto& s : systems_) s.system->OnFixedStep(Time::fixedDeltaTime);
    fixedAccumulator_ -= fixedDt;
    ++steps;
  }
  if (steps == 16) fixedAccumulator_ = 0;
  Time::inFixedTimeStep = false;
  Time::deltaTime = frameDelta;

  // 4. Update, routines, delayed calls, tweens.
  {
    const std::size_t n = updateList_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Behaviour* b = updateList_[i];
      if (b && b->started_) b->Update();
    }
  }
  scheduler_.ResumeAfterUpdate();
  RunDelayedCalls();
  for (auto& s : systems_) s.system->OnAfterUpdate();

  // 5. LateUpdate, drawing, end of frame, destroys.
  {
    const std::size_t n = lateList_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Behaviour* b = lateList_[i];
      if (b && b->started_) b->LateUpdate();
    }
  }
  for (auto& s : systems_) s.system->OnLateUpdate();
  auto renderStart = std::chrono::steady_clock::now();
  for (auto& s : systems_) s.system->OnRender();
  auto renderEnd = std::chrono::steady_clock::now();
  scheduler_.ResumeEndOfFrame();
  for (auto& s : systems_) s.system->OnEndOfFrame();
  ProcessDestroys(false);
  ProcessSceneLoads();
  if (listsDirty_) CompactLists();
  auto workEnd = std::chrono::steady_clock::now();
  lastFrameMicros_ = std::chrono::duration<double, std::micro>((workEnd - workStart) - (renderEnd - renderStart)).count();
  inFrame_ = false;
}

void Engine::Step(int frames) {
  for (int i = 0; i < frames && !quitRequested_; ++i) Frame();
}

void Engine::StepSeconds(double seconds) {
  double end = Time::unscaledTime + seconds - 1e-9;
  while (Time::unscaledTime < end && !quitRequested_) Frame();
}

std::int64_t Engine::Run(std::int64_t maxFrames) {
  std::int64_t n = 0;
  while (!quitRequested_ && (maxFrames < 0 || n < maxFrames)) {
    auto begin = std::chrono::steady_clock::now();
    Frame();
    ++n;
    if (!options_.virtualClock && Application::targetFrameRate > 0) {
      auto next = begin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(1.0 / Application::targetFrameRate));
      std::this_thread::sleep_until(next);
    }
  }
  return n;
}

void Engine::RunStarts() {
  // Starts queued by a Start run in the same pass.
  for (std::size_t i = 0; i < startQueue_.size(); ++i) {
    Behaviour* b = startQueue_[i].get();
    if (!b) continue;
    b->startQueued_ = false;
    if (b->started_ || !b->registered_) continue;
    b->started_ = true;
    b->Start();
  }
  startQueue_.clear();
}

void Engine::RunDelayedCalls() {
  for (std::size_t i = 0; i < delayed_.size();) {
    DelayedCall& d = delayed_[i];
    if (!d.owner) {
      delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (Time::time + 1e-6 >= d.due) {
      Function<void()> fn = std::move(d.fn);
      delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(i));
      fn();
      continue;
    }
    ++i;
  }
}

void Engine::ScheduleDelayedCall(Behaviour& owner, double seconds, Function<void()> fn) {
  delayed_.push_back({Ref<Behaviour>(&owner), Time::time + std::max(0.0, seconds), std::move(fn)});
}

void Engine::CancelDelayedCalls(const Behaviour& owner) {
  std::erase_if(delayed_, [&](const DelayedCall& d) { return d.owner.get() == &owner; });
}

bool Engine::HasDelayedCalls(const Behaviour& owner) const {
  return std::any_of(delayed_.begin(), delayed_.end(), [&](const DelayedCall& d) { return d.owner.get() == &owner; });
}

void Engine::SendApplicationPause(bool paused) {
  paused_ = paused;
  ForEachActiveBehaviour(false, [paused](Behaviour& b) { b.OnApplicationPause(paused); });
  if (paused) prefs_.Save();
}

void Engine::SendApplicationFocus(bool focused) {
  focused_ = focused;
  ForEachActiveBehaviour(false, [focused](Behaviour& b) { b.OnApplicationFocus(focused); });
}

// --- lifecycle -------------------------------------------------------------------------------

bool Engine::SceneActivated(const Scene* s) const { return s && s->loaded_; }

void Engine::OnComponentAttached(GameObject& go, Component& c) {
  if (auto* b = dynamic_cast<Behaviour*>(&c)) {
    if (go.activeInHierarchy_) ActivateBehaviour(*b);
  }
}

void Engine::OnActiveSelfChanged(GameObject& go) { Reactivate(go); }

void Engine::Reactivate(GameObject& go) {
  if (!SceneActivated(go.scene_)) return;
  const Transform* p = go.transform_.parent();
  Propagate(go, go.activeSelf_ && (!p || p->gameObject().activeInHierarchy_));
}

void Engine::OnParentChanged(GameObject& go) {
  Transform* p = go.transform_.parent();
  Scene* target = p ? p->gameObject().scene_ : go.scene_;
  if (target != go.scene_) SetSceneRecursive(go, target);
  if (!p) AddRoot(go);
  Reactivate(go);
}

void Engine::Propagate(GameObject& go, bool active) {
  if (go.activeInHierarchy_ == active || (go.destroyQueued_ && active)) return;
  go.activeInHierarchy_ = active;
  if (active) {
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
      if (auto* b = dynamic_cast<Behaviour*>(go.components_[i].get())) {
        ActivateBehaviour(*b);
        if (!go.activeInHierarchy_) return;  // a callback deactivated it again
      }
    }
    for (std::size_t i = 0; i < go.transform_.children_.size(); ++i) {
      GameObject& child = go.transform_.children_[i]->gameObject();
      if (child.activeSelf_) Propagate(child, true);
      if (!go.activeInHierarchy_) return;
    }
  } else {
    for (std::size_t i = 0; i < go.components_.size(); ++i) {
      if (auto* b = dynamic_cast<Behaviour*>(go.components_[i].get())) DeactivateBehaviour(*b);
    }
    for (std::size_t i = 0; i < go.transform_.children_.size(); ++i) {
      Propagate(go.transform_.children_[i]->gameObject(), false);
    }
  }
}

void Engine::ActivateBehaviour(Behaviour& b) {
  if (!b.awoken_) {
    b.awoken_ = true;
    b.Awake();
    if (!b.gameObject().activeInHierarchy_ || !b.IsAlive()) return;
  }
  if (!b.enabled_ || b.registered_) return;
  b.registered_ = true;
  RegisterUpdates(b);
  if (!b.started_ && !b.startQueued_) {
    b.startQueued_ = true;
    startQueue_.emplace_back(&b);
  }
  b.OnEnable();
}

void Engine::DeactivateBehaviour(Behaviour& b) {
  if (!b.registered_) return;
  b.registered_ = false;
  UnregisterUpdates(b);
  b.OnDisable();
  scheduler_.StopAll(&b);
}

void Engine::RegisterUpdates(Behaviour& b) {
  if (b.hooks_ & Behaviour::kUpdate) {
    b.updateIndex_ = static_cast<std::int32_t>(updateList_.size());
    updateList_.push_back(&b);
  }
  if (b.hooks_ & Behaviour::kFixedUpdate) {
    b.fixedIndex_ = static_cast<std::int32_t>(fixedList_.size());
    fixedList_.push_back(&b);
  }
  if (b.hooks_ & Behaviour::kLateUpdate) {
    b.lateIndex_ = static_cast<std::int32_t>(lateList_.size());
    lateList_.push_back(&b);
  }
}

void Engine::UnregisterUpdates(Behaviour& b) {
  if (b.updateIndex_ >= 0) updateList_[static_cast<std::size_t>(b.updateIndex_)] = nullptr;
  if (b.fixedIndex_ >= 0) fixedList_[static_cast<std::size_t>(b.fixedIndex_)] = nullptr;
  if (b.lateIndex_ >= 0) lateList_[static_cast<std::size_t>(b.lateIndex_)] = nullptr;
  b.updateIndex_ = b.fixedIndex_ = b.lateIndex_ = -1;
  listsDirty_ = true;
}

void Engine::CompactLists() {
  auto compact = [](std::vector<Behaviour*>& v, std::int32_t Behaviour::*index) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < v.size(); ++r) {
      if (Behaviour* b = v[r]) {
        b->*index = static_cast<std::int32_t>(w);
        v[w++] = b;
      }
    }
    v.resize(w);
  };
  compact(updateList_, &Behaviour::updateIndex_);
  compact(fixedList_, &Behaviour::fixedIndex_);
  compact(lateList_, &Behaviour::lateIndex_);
  listsDirty_ = false;
}

// --- objects ---------------------------------------------------------------------------------

void Engine::AddRoot(GameObject& go) {
  if (!go.scene_) return;
  auto& r = go.scene_->roots_;
  if (std::find(r.begin(), r.end(), &go) == r.end()) r.push_back(&go);
}

void Engine::RemoveRoot(GameObject& go) {
  if (!go.scene_) return;
  auto& r = go.scene_->roots_;
  r.erase(std::remove(r.begin(), r.end(), &go), r.end());
}

void Engine::SetSceneRecursive(GameObject& go, Scene* s) {
  if (!go.transform_.parent()) RemoveRoot(go);
  go.scene_ = s;
  for (Transform* c : go.transform_.children_) SetSceneRecursive(c->gameObject(), s);
}

GameObject& Engine::CreateGameObject(std::string name, Transform* parent) {
  auto owned = std::make_unique<GameObject>(std::move(name));
  GameObject& go = *owned;
  objects_.push_back(std::move(owned));
  go.scene_ = parent ? parent->gameObject().scene_ : activeScene_;
  AddRoot(go);
  if (parent) {
    go.transform_.SetParent(parent, false);  // also activates under an active parent
  } else {
    Reactivate(go);
  }
  return go;
}

GameObject* Engine::Find(std::string_view name) const {
  for (const auto& o : objects_) {
    if (o->activeInHierarchy_ && o->name_ == name) return o.get();
  }
  return nullptr;
}

GameObject& Engine::CloneRecursive(const GameObject& src, Scene* scene,
                                   std::vector<std::pair<const Object*, Object*>>& map) {
  auto owned = std::make_unique<GameObject>(src.name_);
  GameObject& go = *owned;
  objects_.push_back(std::move(owned));
  go.scene_ = scene;
  go.layer_ = src.layer_;
  go.activeSelf_ = src.activeSelf_;
  go.transform_.localPosition_ = src.transform_.localPosition_;
  go.transform_.localRotation_ = src.transform_.localRotation_;
  go.transform_.localScale_ = src.transform_.localScale_;
  map.emplace_back(&src, &go);
  map.emplace_back(&src.transform_, &go.transform_);
  for (const auto& c : src.components_) {
    if (!c->clone_) {
      Log::Error("Instantiate: a component of " + src.name_ + " cannot be copied and was left out");
      continue;
    }
    std::unique_ptr<Component> copy = c->clone_(*c);
    copy->owner_ = &go;
    map.emplace_back(c.get(), copy.get());
    go.components_.push_back(std::move(copy));
  }
  for (Transform* child : src.transform_.children_) {
    GameObject& cc = CloneRecursive(child->gameObject(), scene, map);
    cc.transform_.parent_ = &go.transform_;
    go.transform_.children_.push_back(&cc.transform_);
  }
  return go;
}

GameObject& Engine::Instantiate(const GameObject& original, Transform* parent) {
  Scene* scene = parent ? parent->gameObject().scene_ : activeScene_;
  std::vector<std::pair<const Object*, Object*>> map;
  detail::CloneContext ctx;
  detail::t_cloneContext = &ctx;
  GameObject* copy = nullptr;
  try {
    copy = &CloneRecursive(original, scene, map);
  } catch (...) {
    detail::t_cloneContext = nullptr;
    throw;
  }
  detail::t_cloneContext = nullptr;
  std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ctx.Patch(map);

  copy->transform_.MarkDirty();
  if (parent) {
    copy->transform_.parent_ = parent;
    parent->children_.push_back(&copy->transform_);
  } else {
    copy->transform_.localPosition_ = original.transform_.position();
    copy->transform_.localRotation_ = original.transform_.rotation();
    AddRoot(*copy);
  }
  Reactivate(*copy);
  return *copy;
}

GameObject& Engine::Instantiate(const GameObject& original, Vector3 position, Quaternion rotation,
                                Transform* parent) {
  GameObject& go = Instantiate(original, parent);
  go.transform().SetPositionAndRotation(position, rotation);
  return go;
}

void Engine::Destroy(Object& object, float delay) {
  if (!object.IsAlive()) return;
  if (auto* go = dynamic_cast<GameObject*>(&object)) {
    if (go->destroyQueued_) return;
    if (delay <= 0.f) go->destroyQueued_ = true;
  }
  destroyQueue_.push_back({Ref<Object>(&object), Time::time + std::max(0.f, delay)});
}

void Engine::ProcessDestroys(bool all) {
  if (destroyQueue_.empty()) return;
  std::vector<PendingDestroy> now;
  for (auto it = destroyQueue_.begin(); it != destroyQueue_.end();) {
    if (all || Time::time + 1e-6 >= it->due) {
      now.push_back(std::move(*it));
      it = destroyQueue_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& d : now) {
    if (Object* o = d.target.get()) DestroyNow(*o);
  }
}

void Engine::DestroyNow(Object& object) {
  if (auto* go = dynamic_cast<GameObject*>(&object)) {
    DestroyGameObjectNow(*go);
    return;
  }
  auto* c = dynamic_cast<Component*>(&object);
  if (!c || dynamic_cast<Transform*>(c)) return;  // a transform goes with its object
  GameObject& go = c->gameObject();
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    DeactivateBehaviour(*b);
    if (b->awoken_) b->OnDestroy();
    scheduler_.StopAll(b);
  }
  auto& v = go.components_;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->get() == c) {
      std::unique_ptr<Component> owned = std::move(*it);
      v.erase(it);
      owned->MarkDestroyed();
      break;
    }
  }
}

void Engine::DestroyGameObjectNow(GameObject& go) {
  if (!go.IsAlive()) return;
  go.destroyQueued_ = true;
  Propagate(go, false);
  // Collect the subtree, then tell every awoken behaviour, children first.
  std::vector<GameObject*> subtree;
  std::vector<GameObject*> stack{&go};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    subtree.push_back(g);
    for (Transform* c : g->transform_.children_) stack.push_back(&c->gameObject());
  }
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    for (auto& c : (*it)->components_) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        scheduler_.StopAll(b);
        if (b->awoken_) b->OnDestroy();
        b->awoken_ = false;
      }
    }
  }
  if (Transform* p = go.transform_.parent_) {
    auto& v = p->children_;
    v.erase(std::remove(v.begin(), v.end(), &go.transform_), v.end());
    go.transform_.parent_ = nullptr;
  } else {
    RemoveRoot(go);
  }
  for (GameObject* g : subtree) {
    g->transform_.MarkDestroyed();
    for (auto& c : g->components_) c->MarkDestroyed();
    g->MarkDestroyed();
  }
  // Free children before parents so no one points at freed memory while it goes.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    GameObject* g = *it;
    g->transform_.children_.clear();
    auto pos = std::find_if(objects_.begin(), objects_.end(), [g](const auto& p) { return p.get() == g; });
    if (pos != objects_.end()) {
      std::unique_ptr<GameObject> owned = std::move(*pos);
      *pos = std::move(objects_.back());
      objects_.pop_back();
      owned->components_.clear();
    }
  }
}

// --- scenes ----------------------------------------------------------------------------------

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

// --- free functions and scene manager --------------------------------------------------------

namespace {
Engine& Require() {
  Engine* e = Engine::Current();
  if (!e) {
    std::fprintf(stderr, "fatal: no engine is running\n");
    std::abort();
  }
  return *e;
}
}  // namespace

GameObject& CreateGameObject(std::string name, Transform* parent) {
  return Require().CreateGameObject(std::move(name), parent);
}
GameObject& Instantiate(const GameObject& original, Transform* parent) { return Require().Instantiate(original, parent); }
GameObject& Instantiate(const GameObject& original, Vector3 position, Quaternion rotation, Transform* parent) {
  return Require().Instantiate(original, position, rotation, parent);
}
void Destroy(Object& object, float delay) { Require().Destroy(object, delay); }

void SceneManager::RegisterBuilder(std::string name, SceneBuilder builder) {
  Require().RegisterSceneBuilder(std::move(name), std::move(builder));
}
bool SceneManager::HasBuilder(std::string_view name) { return Require().HasSceneBuilder(name); }
void SceneManager::LoadScene(std::string_view name) { Require().QueueSceneLoad(name); }
AsyncOperation& SceneManager::LoadSceneAsync(std::string_view name) { return Require().QueueSceneLoadAsync(name); }
Scene& SceneManager::GetActiveScene() { return Require().activeScene(); }
void SceneManager::DontDestroyOnLoad(GameObject& object) { Require().DontDestroyOnLoad(object); }

}  // namespace engine
