// Scenes: builders, single-mode loads, background loads with held activation, kept objects.
#include <gtest/gtest.h>

#include "engine/core/engine.hpp"

using namespace engine;

namespace {
class Counter : public Behaviour {
 public:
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
  EXPECT_EQ(Counter::awakes, 2);
  Ref<GameObject> keeper(e.Find("keeper"));
  SceneManager::LoadScene("B");
  EXPECT_NE(e.Find("a1"), nullptr) << "a load happens at the end of the frame";
  e.Frame();
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "B");
  EXPECT_EQ(e.Find("a1"), nullptr);
  EXPECT_NE(e.Find("b1"), nullptr);
  EXPECT_TRUE(keeper);
  EXPECT_EQ(Counter::destroys, 1);
}

TEST(SceneTest, AsyncLoadHoldsActivationUntilAllowed) {
  Engine e;
  Counter::awakes = 0;
  e.RegisterSceneBuilder("Splash", [](Scene&) { CreateGameObject("logo"); });
  e.RegisterSceneBuilder("Game", [](Scene&) { CreateGameObject("game").AddComponent<Counter>(); });
  e.LoadSceneNow("Splash");
  AsyncOperation& op = SceneManager::LoadSceneAsync("Game");
  op.allowSceneActivation = false;
  e.Step(10);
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
  e.AddAfterFirstSceneLoad([&] { ++runs; });
  e.BuildScene("one", [](Scene&) {});
  e.BuildScene("two", [](Scene&) {});
  EXPECT_EQ(runs, 1);
}
