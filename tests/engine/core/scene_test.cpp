// Scenes: builders, single-mode loads, background loads with held activation, kept objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"

using namespace engine;

namespace {
class Counter : public Behaviour {
 public:
  // The counts are static and carry over from test to test, so a test that checks one sets it to
  // zero first.
  static inline int awakes = 0;
  static inline int destroys = 0;
  void Awake() override { ++awakes; }
  void OnDestroy() override { ++destroys; }
};
}  // namespace

TEST(SceneTest, SingleLoadReplacesObjectsButKeepsDontDestroyOnLoad) {
  Engine e;
  Counter::awakes = Counter::destroys = 0;
  e.RegisterSceneBuilder("A", [](Scene&) {
    CreateGameObject("a1").AddComponent<Counter>();
    auto& keep = CreateGameObject("keeper");
    keep.AddComponent<Counter>();
    SceneManager::DontDestroyOnLoad(keep);
  });
  e.RegisterSceneBuilder("B", [](Scene&) { CreateGameObject("b1").AddComponent<Counter>(); });
  e.LoadSceneNow("A");
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "A");
  // Both a1 and keeper wake, which makes two.
  EXPECT_EQ(Counter::awakes, 2);
  // A Ref taken before the load shows afterwards whether this very object survived, which a search
  // by name alone would not prove.
  Ref<GameObject> keeper(e.Find("keeper"));
  SceneManager::LoadScene("B");
  EXPECT_NE(e.Find("a1"), nullptr) << "a load happens at the end of the frame";
  e.Frame();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "B");
  EXPECT_EQ(e.Find("a1"), nullptr);
  EXPECT_NE(e.Find("b1"), nullptr);
  EXPECT_TRUE(keeper);
  // Only a1 is destroyed; keeper left the scene's fate behind when it was marked in the builder.
  EXPECT_EQ(Counter::destroys, 1);
}

TEST(SceneTest, AsyncLoadHoldsActivationUntilAllowed) {
  Engine e;
  Counter::awakes = 0;
  e.RegisterSceneBuilder("Splash", [](Scene&) { CreateGameObject("logo"); });
  e.RegisterSceneBuilder("Game", [](Scene&) { CreateGameObject("game").AddComponent<Counter>(); });
  e.LoadSceneNow("Splash");
  AsyncOperation& op = SceneManager::LoadSceneAsync("Game");
  // Set before any frame runs, because a load that is allowed may activate in the very next frame.
  op.allowSceneActivation = false;
  e.Step(10);
  // A finished build counts as 0.9 of the progress; the rest comes with activation, so a held load
  // stays at this value however many frames pass.
  EXPECT_FLOAT_EQ(op.progress(), 0.9f);
  EXPECT_FALSE(op.isDone());
  EXPECT_EQ(Counter::awakes, 0) << "built but not activated";
  EXPECT_EQ(e.Find("game"), nullptr) << "held objects are not active";
  EXPECT_NE(e.Find("logo"), nullptr);
  op.allowSceneActivation = true;
  e.Frame();
  EXPECT_TRUE(op.isDone());
  EXPECT_EQ(Counter::awakes, 1);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
  EXPECT_EQ(e.Find("logo"), nullptr);
}

TEST(SceneTest, AfterFirstLoadHookRunsOnce) {
  Engine e;
  int runs = 0;
  // Added before the first scene is built; the second build must not raise the count again.
  e.AddAfterFirstSceneLoad([&] { ++runs; });
  e.BuildScene("one", [](Scene&) {});
  e.BuildScene("two", [](Scene&) {});
  EXPECT_EQ(runs, 1);
}

namespace {

// Records the order of its callbacks across objects.
class Probe : public Behaviour {
 public:
  // Shared by all probes, so the list gives the order across objects. LoadFixture clears it before
  // each test.
  static inline std::vector<std::string> calls;
  void Awake() override { calls.push_back("awake " + name()); }
  void Start() override { calls.push_back("start " + name()); }
};

// A builder of `parts` parts, each making one probed object; the first asks the loading thread
// for the object names and notes which thread made them.
SceneBuild PartsBuilder(Scene&, int parts, std::thread::id* workThread) {
  // The inner lambda copies parts and the pointer, so the work does not depend on the routine's
  // own variables. The id behind workThread belongs to the caller and must outlive the build.
  auto names = co_await OnLoadingThread([parts, workThread] {
    *workThread = std::this_thread::get_id();
    std::vector<std::string> n;
    for (int i = 0; i < parts; ++i) n.push_back("part" + std::to_string(i));
    return n;
  });
  for (int i = 0; i < parts; ++i) {
    CreateGameObject(names[static_cast<std::size_t>(i)]).AddComponent<Probe>();
    // Ends a part and reports the share done so far. With 4 parts the first reports 1/4, which the
    // operation shows as 0.9 × 0.25 = 0.225.
    co_await NextPart{static_cast<float>(i + 1) / static_cast<float>(parts)};
  }
}

struct LoadFixture : ::testing::Test {
  LoadFixture() {
    Probe::calls.clear();
    // Has to be set before a test starts its background load, as the progress checks count on
    // exactly one part in each frame.
    Application::backgroundLoadingMillis = 0.f;  // one part a frame
    e.RegisterSceneBuilder("Splash", [](Scene&) { CreateGameObject("logo"); });
    e.LoadSceneNow("Splash");
  }
  // The setting is global and outlives the fixture, so it is put back to 3 ms for the tests that
  // follow.
  ~LoadFixture() override { Application::backgroundLoadingMillis = 3.f; }
  // Steps until the loading thread's work is back (it runs beside the frames).
  void StepUntil(const std::function<bool()>& done) {
    // The limit keeps a load that never finishes from hanging the test; the function then simply
    // returns, and the caller's next checks fail.
    for (int i = 0; i < 10000 && !done(); ++i) {
      e.Frame();
      // Asked again after the frame, so no time is slept away once the condition holds. The short
      // sleep gives the loading thread a chance to run.
      if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  Engine e;
};

}  // namespace

TEST_F(LoadFixture, ABuildRoutineRunsAPartAFrameAndItsObjectsWakeTogetherAtActivation) {
  std::thread::id workThread;
  // This lambda is no coroutine itself: it hands on the one from PartsBuilder, which holds a plain
  // pointer to workThread and needs nothing of the lambda once it has returned.
  e.RegisterSceneBuilder("Game", [&](Scene& s) { return PartsBuilder(s, 4, &workThread); });
  AsyncOperation& op = SceneManager::LoadSceneAsync("Game");
  op.allowSceneActivation = false;
  e.Frame();  // the load starts and hands the names to the loading thread
  // Stops at the first frame that shows progress, which is the frame of the first part, so the
  // exact values below can be checked from there.
  StepUntil([&] { return e.lastSceneLoad().frames > 0 && op.progress() > 0.f; });
  EXPECT_NE(workThread, std::this_thread::get_id()) << "the file work ran on the loading thread";
  EXPECT_NEAR(op.progress(), 0.9f * 0.25f, 1e-6) << "one part in this frame";
  e.Frame();
  EXPECT_NEAR(op.progress(), 0.9f * 0.5f, 1e-6);
  // Two parts are left, so three frames are enough to finish the build; the hold then keeps the
  // progress at 0.9.
  e.Step(3);
  EXPECT_FLOAT_EQ(op.progress(), 0.9f);
  EXPECT_FALSE(op.isDone());
  EXPECT_TRUE(Probe::calls.empty()) << "nothing wakes before activation";
  EXPECT_NE(e.Find("logo"), nullptr) << "the splash stays while the game is held";
  EXPECT_GE(e.lastSceneLoad().builtAt, 0.0);

  op.allowSceneActivation = true;
  // The first frame activates the scene at its end and wakes the objects; their Start calls come
  // in the second.
  e.Step(2);
  EXPECT_TRUE(op.isDone());
  EXPECT_FLOAT_EQ(op.progress(), 1.f);
  EXPECT_EQ(e.Find("logo"), nullptr);
  // Every Awake comes before the first Start, and both follow the order of creation.
  EXPECT_EQ(Probe::calls, (std::vector<std::string>{"awake part0", "awake part1", "awake part2", "awake part3",
                                                    "start part0", "start part1", "start part2", "start part3"}));
}

TEST_F(LoadFixture, OnTheVirtualClockAnAllowedLoadFinishesItsPartsInTheFrameItIsAllowed) {
  std::thread::id workThread;
  e.RegisterSceneBuilder("Game", [&](Scene& s) { return PartsBuilder(s, 50, &workThread); });
  AsyncOperation& op = SceneManager::LoadSceneAsync("Game");  // allowed from the start
  const std::uint64_t asked = e.frameCount();
  // One frame has to cover the names from the loading thread and all 50 parts, although the budget
  // of 0 would spread a held load over many frames.
  e.Frame();
  EXPECT_TRUE(op.isDone()) << "the scene shows at the same frame on any machine";
  EXPECT_EQ(e.frameCount(), asked + 1);
  // These are the 50 Awake calls alone; the Start calls would make it 100, but they wait for the
  // next frame.
  EXPECT_EQ(Probe::calls.size(), 50u);
}

TEST_F(LoadFixture, WaitsOfABuilderTakeTheirTimeOnTheGamesClock) {
  e.RegisterSceneBuilder("Game", [](Scene&) -> SceneBuild {
    co_await WaitRealtime{0.5f};
    CreateGameObject("late").AddComponent<Probe>();
    co_await NextFrame{};
    co_await NextFrame{};
  });
  SceneManager::LoadSceneAsync("Game");
  // The probe logs nothing until activation wakes it, so the loop below runs through the whole
  // build, the two frame waits included. The limit of 2 seconds ends it if the load never
  // completes.
  const double asked = Time::realtimeSinceStartup;
  while (Probe::calls.empty() && Time::realtimeSinceStartup < asked + 2.0) e.Frame();
  // Asked between frames, begun at the end of the next one; the half second is over 30 frames
  // later, and the two frame waits take two more.
  EXPECT_NEAR(e.lastSceneLoad().activatedAt - asked, 33.0 / 60.0, 1e-6);
}

TEST_F(LoadFixture, ALoadAtOnceRunsTheRoutineAndItsWorkOnTheCallingThread) {
  std::thread::id workThread;
  e.RegisterSceneBuilder("Game", [&](Scene& s) { return PartsBuilder(s, 3, &workThread); });
  // No frame runs in this test after the fixture's set-up, so the three calls counted below are
  // Awake calls only.
  e.LoadSceneNow("Game");
  EXPECT_EQ(workThread, std::this_thread::get_id());
  EXPECT_EQ(Probe::calls.size(), 3u);
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Game");
}

TEST_F(LoadFixture, ABuilderThatThrowsIsLoggedAndItsSceneShowsWhatItMade) {
  e.RegisterSceneBuilder("Game", [](Scene&) -> SceneBuild {
    CreateGameObject("made").AddComponent<Probe>();
    co_await NextPart{};
    // The exception is thrown inside the work and comes out of this co_await, which ends the
    // builder before it can make the last object.
    co_await OnLoadingThread([]() -> int { throw std::runtime_error("the level file is gone"); });
    CreateGameObject("never");
  });
  // Opened before the load is asked for, so the error is caught whichever frame it is logged in.
  Log::Capture log;
  AsyncOperation& op = SceneManager::LoadSceneAsync("Game");
  op.allowSceneActivation = false;
  // A build cut short by an exception still reaches 0.9, so the scene can be activated like a
  // complete one.
  StepUntil([&] { return op.progress() >= 0.9f; });
  op.allowSceneActivation = true;
  e.Frame();
  EXPECT_TRUE(op.isDone());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Building the scene Game stopped: the level file is gone"));
  EXPECT_NE(e.Find("made"), nullptr);
  EXPECT_EQ(e.Find("never"), nullptr);
}

namespace {
// Keeps its root across loads when it wakes, and finds the first Counter of the loaded scenes.
class KeepRoot : public Behaviour {
 public:
  Counter* found = nullptr;
  void Awake() override {
    // Moves the root out of the scene while that scene is still waking its objects, so the walk
    // over them must cope with a list that shrinks under it.
    SceneManager::DontDestroyOnLoad(gameObject());
    found = FindObjectOfType<Counter>();
  }
};

// Work on the loading thread for every scene built, which the load must wait for.
class SlowSystem : public System {
 public:
  // Starts as true so that the first scene is not blocked. Both members are atomic because the
  // loading thread and the test thread use them at the same time.
  std::atomic<bool> release{true};
  std::atomic<int> done{0};
  void OnSceneBuilt(Scene&, std::vector<std::function<void()>>& work) override {
    // The work captures this and may run during later frames, so the system has to stay alive
    // until it is done.
    work.push_back([this] {
      while (!release.load()) std::this_thread::yield();
      ++done;
    });
  }
};
}  // namespace

TEST(SceneTest, AnObjectKeptInItsAwakeSurvivesAndTheObjectAfterItStillWakes) {
  Engine e;
  Counter::awakes = 0;
  e.BuildScene("Splash", [](Scene&) {
    CreateGameObject("canvas").AddComponent<KeepRoot>();
    CreateGameObject("after").AddComponent<Counter>();  // wakes after the canvas left the list
  });
  EXPECT_EQ(Counter::awakes, 1);
  auto* keep = e.Find("canvas")->GetComponent<KeepRoot>();
  EXPECT_NE(keep->found, nullptr) << "an Awake finds what wakes after it";
  e.BuildScene("Game", [](Scene&) {});
  EXPECT_NE(e.Find("canvas"), nullptr);
  EXPECT_EQ(e.Find("after"), nullptr);
}

TEST(SceneTest, ABackgroundLoadWaitsForTheSystemsWorkOnTheBuiltScene) {
  EngineOptions realClock;
  // On the virtual clock an allowed load completes within its frame, and that frame would wait for
  // work which the test releases only afterwards.
  realClock.virtualClock = false;
  Engine e(realClock);
  SlowSystem& slow = e.AddSystem<SlowSystem>();
  e.BuildScene("Splash", [](Scene&) {});
  EXPECT_EQ(slow.done, 1) << "a scene loaded at once runs the work at once";
  // Set before the load is asked for, so the work cannot slip through before the checks.
  slow.release = false;
  e.RegisterSceneBuilder("Game", [](Scene&) { CreateGameObject("game"); });
  AsyncOperation& op = SceneManager::LoadSceneAsync("Game");
  e.Step(3);
  EXPECT_FALSE(op.isDone());
  // The build itself is trivial, so staying below 0.9 shows that the system's work counts as part
  // of building.
  EXPECT_LT(op.progress(), 0.9f);
  // The checks above are EXPECT, not ASSERT, so a failing one still gets here; returning earlier
  // would leave the loading thread spinning.
  slow.release = true;
  for (int i = 0; i < 10000 && !op.isDone(); ++i) {
    e.Frame();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  EXPECT_TRUE(op.isDone());
  // One run for each of the two scenes built.
  EXPECT_EQ(slow.done, 2);
}
