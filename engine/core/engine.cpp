/*
 * Runs the game frame by frame and gives the rest of the program one current engine to talk to.
 * Frame first works out the clock values, which the callbacks then read from Time, and leaves
 * destroys, asset release and scene loads until updates and drawing are over. Callbacks may add
 * behaviours, delayed calls or objects while lists are being walked, so the loops go by index or
 * over copies. The free functions and SceneManager calls at the end forward to the current engine
 * and abort the process when there is none.
 */
#include "engine/core/engine.hpp"

#include <algorithm>
#include <thread>

namespace engine {

namespace {
Engine* g_engine = nullptr;
}  // namespace

Engine* Engine::Current() { return g_engine; }

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
  static std::uint64_t runs = 0;
  // Counted up before use, so the first run gets 1 and 0 stays free.
  runId_ = ++runs;
  g_engine = this;
  // These values are static and outlive an engine; without the reset a second run would begin with
  // the time and scale of the first.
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
  // Marked by hand, since no builder runs for these two scenes and walks over loaded scenes would
  // otherwise pass them by.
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
        // Asked right before the call, so a behaviour that an earlier callback switched off is
        // left out.
        if (b->isActiveAndEnabled()) f(*b);
      }
    }
  }
}

Engine::~Engine() {
  // Quit: every active behaviour hears it, then the store is saved.
  ForEachActiveBehaviour(true, [](Behaviour& b) { b.OnApplicationQuit(); });
  prefs_.Save();
  // A load under way stops: the loading thread finishes its piece of work before the routine
  // that waits for it goes.
  loadingThread_.reset();
  asyncOps_.clear();
  ProcessDestroys(true);
  for (auto& s : scenes_) {
    for (GameObject* root : std::vector<GameObject*>(s->roots_)) DestroyGameObjectNow(*root);
  }
  objects_.clear();
  scheduler_.Clear();
  delayed_.clear();
  delays_.Clear();
  mainThread_->Close();
  while (!shutdownHooks_.empty()) {
    // Taken off the list before it runs, so a hook may add another and the loop reaches that one
    // too.
    auto hook = std::move(shutdownHooks_.back());
    shutdownHooks_.pop_back();
    hook();
  }
  while (!systems_.empty()) systems_.pop_back();  // reverse order of adding
  // Closed after the hooks and systems are gone, so a preference one of them sets on its way out
  // still meets an open store.
  prefs_.Close();
  if (options_.persistent) Log::CloseFile();
  // A newer engine may have taken the pointer since; it must keep it.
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
  // A negative scale counts as 0: game time can stand still but not run backwards.
  const float scale = std::max(0.f, Time::timeScale);
  Time::unscaledDeltaTime = static_cast<float>(dt);
  Time::deltaTime = static_cast<float>(dt * scale);
  Time::time += dt * scale;
  Time::unscaledTime += dt;
  Time::frameCount = frame_;
  scheduler_.BeginFrame(frame_, Time::time, Time::realtimeSinceStartup);
  auto workStart = std::chrono::steady_clock::now();

  // 1. Platform events, and the calls other threads handed over.
  mainThread_->Drain();
  for (auto& s : systems_) s.system->OnPlatformEvents();

  // 2. Start.
  RunStarts();
  // The walks below skip null entries and rely on stable indices, so this function compacts the
  // lists only before and after them.
  if (listsDirty_) CompactLists();

  // 3. Fixed steps.
  fixedAccumulator_ += dt * scale;
  const double fixedDt = Time::fixedDeltaTime;
  int steps = 0;
  const float frameDelta = Time::deltaTime;
  // The 1e-9 absorbs rounding. With frames of 1/60 s and steps of 0.02 s, the first frame holds
  // 0.0167 and takes no step; the second holds 0.0333, takes one and keeps 0.0133. Six frames make
  // five steps.
  while (fixedAccumulator_ + 1e-9 >= fixedDt && steps < 16) {
    Time::inFixedTimeStep = true;
    // FixedUpdate reads the step length from deltaTime; the frame's own value is put back after
    // the loop.
    Time::deltaTime = Time::fixedDeltaTime;
    Time::fixedTime += fixedDt;
    // Counted before the walk, so a behaviour appended by a callback waits for the next pass.
    const std::size_t n = fixedList_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Behaviour* b = fixedList_[i];
      if (b && b->started_) b->FixedUpdate();
    }
    for (auto& s : systems_) s.system->OnFixedStep(Time::fixedDeltaTime);
    fixedAccumulator_ -= fixedDt;
    ++steps;
  }
  // At the limit the time left over is dropped; carried on, it would make the following frames
  // catch up as well.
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
  delays_.Run(Time::realtimeSinceStartup);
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
  if (unloadAssetsDue_) {
    unloadAssetsDue_ = false;
    UnloadUnusedAssets();
  }
  ProcessSceneLoads();
  if (listsDirty_) CompactLists();
  auto workEnd = std::chrono::steady_clock::now();
  lastFrameWaitMicros_ = frameWaitMicros_;
  frameWaitMicros_ = 0;
  // A span of 9000 with 3000 of drawing and 1000 of waiting gives 5000.
  lastFrameMicros_ =
      std::chrono::duration<double, std::micro>((workEnd - workStart) - (renderEnd - renderStart)).count() - lastFrameWaitMicros_;
  inFrame_ = false;
}

void Engine::Step(int frames) {
  for (int i = 0; i < frames && !quitRequested_; ++i) Frame();
}

void Engine::StepSeconds(double seconds) {
  // Unscaled time moves on even at time scale 0, so a paused game does not keep this loop from
  // ending. The 1e-9 keeps rounding from adding a frame: 0.5 s on the virtual clock is 30 frames.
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
      // Counted from the frame's start: at a target of 60, 10 ms of work leaves about 6.7 ms of
      // sleep, and a frame that ran over gets none. A target of 0 or less runs unpaced.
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
    // Cleared before the checks, so a behaviour passed over here because it is not registered can
    // be queued again later.
    b->startQueued_ = false;
    if (b->started_ || !b->registered_) continue;
    // Set before the call, so Start runs once even if it leads to the behaviour being queued
    // again.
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
    // The tolerance lets a call due at 2.0 run at 1.9999995 instead of a frame later.
    if (Time::time + 1e-6 >= d.due) {
      // Moved out and erased first, because fn may schedule or cancel calls and so shift the
      // vector under d. A call it schedules without delay lands at the end and runs in this same
      // pass.
      Function<void()> fn = std::move(d.fn);
      delayed_.erase(delayed_.begin() + static_cast<std::ptrdiff_t>(i));
      fn();
      continue;
    }
    ++i;
  }
}

void Engine::ScheduleDelayedCall(Behaviour& owner, double seconds, Function<void()> fn) {
  // Due times are in scaled time, so they stand still at time scale 0. A negative delay counts as
  // none.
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
  // Saved after the behaviours have heard the pause, so that what they set in response is
  // included.
  if (paused) prefs_.Save();
}

void Engine::SendApplicationFocus(bool focused) {
  focused_ = focused;
  ForEachActiveBehaviour(false, [focused](Behaviour& b) { b.OnApplicationFocus(focused); });
}

// --- free functions and scene manager --------------------------------------------------------

namespace {
// Ends the process rather than returning null, so the wrappers below can use the result unchecked.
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

void SceneManager::Register(std::string name, SceneBuildRoutine builder) {
  Require().RegisterBuildRoutine(std::move(name), std::move(builder));
}
// This query needs a running engine too, unlike the free FindObjectOfType, which returns null
// without one.
bool SceneManager::HasBuilder(std::string_view name) { return Require().HasSceneBuilder(name); }
void SceneManager::LoadScene(std::string_view name) { Require().QueueSceneLoad(name); }
AsyncOperation& SceneManager::LoadSceneAsync(std::string_view name) { return Require().QueueSceneLoadAsync(name); }
Scene& SceneManager::GetActiveScene() { return Require().activeScene(); }
void SceneManager::DontDestroyOnLoad(GameObject& object) { Require().DontDestroyOnLoad(object); }

}  // namespace engine
