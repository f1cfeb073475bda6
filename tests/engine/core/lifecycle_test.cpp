// Lifecycle and frame order on the real engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.hpp"

using namespace engine;

namespace {
// Components have no path to the fixture, so they reach the running test's trace through this
// pointer. It is null between tests.
std::vector<std::string>* g_trace = nullptr;
void Trace(const std::string& s) {
  // The fixture's engine is destroyed after TearDown has cleared the pointer, so callbacks that
  // run during its shutdown are dropped here.
  if (g_trace) g_trace->push_back(s);
}

// Records its lifecycle calls as "tag.Method". The per-frame calls are recorded only on request,
// so traces compared as a whole stay short.
class Tracer : public Behaviour {
 public:
  std::string tag;
  bool traceUpdates = false;
  void Awake() override { Trace(tag + ".Awake"); }
  void OnEnable() override { Trace(tag + ".OnEnable"); }
  void Start() override { Trace(tag + ".Start"); }
  void Update() override {
    if (traceUpdates) Trace(tag + ".Update");
  }
  void FixedUpdate() override {
    if (traceUpdates) Trace(tag + ".FixedUpdate");
  }
  void LateUpdate() override {
    if (traceUpdates) Trace(tag + ".LateUpdate");
  }
  void OnDisable() override { Trace(tag + ".OnDisable"); }
  void OnDestroy() override { Trace(tag + ".OnDestroy"); }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_trace = &trace; }
  void TearDown() override { g_trace = nullptr; }
  // Declared before `engine`, so it is destroyed after it.
  std::vector<std::string> trace;
  Engine engine;
};

// On an active object outside BuildScene, Awake and OnEnable run inside AddComponent, before the
// tag is set, and leave lines with an empty tag. Tests that check those lines add the tracer to an
// inactive object or clear the trace afterwards.
Tracer& AddTracer(GameObject& go, std::string tag) {
  auto& t = go.AddComponent<Tracer>();
  t.tag = std::move(tag);
  return t;
}
}  // namespace

TEST_F(LifecycleTest, SceneLoadAwakesEverythingBeforeAnyStartAndStartsBeforeUpdate) {
  // Waking is put off until the builder returns, which is why the tags set inside it already
  // appear in the Awake lines.
  engine.BuildScene("test", [](Scene&) {
    auto& a = CreateGameObject("a");
    AddTracer(a, "a");
    auto& b = CreateGameObject("b", &a.transform());
    AddTracer(b, "b").traceUpdates = true;
  });
  // Awake and OnEnable run as a pair for each object, parent first, not as two passes over the
  // scene.
  EXPECT_EQ(trace, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  trace.clear();
  engine.Frame();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[0], "a.Start");
  EXPECT_EQ(trace[1], "b.Start");
  // The first frame runs no fixed step yet (1/60 < 0.02), so Update comes next.
  EXPECT_EQ(trace[2], "b.Update");
  EXPECT_EQ(trace[3], "b.LateUpdate");
}

TEST_F(LifecycleTest, SetActiveCascadesInHierarchyOrderAndAwakeRunsOnce) {
  auto& root = CreateGameObject("root");
  auto& child = CreateGameObject("child", &root.transform());
  auto& grandchild = CreateGameObject("grandchild", &child.transform());
  // Switched off before the tracers are added, so no Awake runs until all the tags are in place.
  root.SetActive(false);
  AddTracer(root, "r");
  AddTracer(child, "c");
  AddTracer(grandchild, "g");
  EXPECT_TRUE(trace.empty()) << "nothing wakes under an inactive root";

  root.SetActive(true);
  EXPECT_EQ(trace, (std::vector<std::string>{"r.Awake", "r.OnEnable", "c.Awake", "c.OnEnable", "g.Awake",
                                             "g.OnEnable"}));
  trace.clear();
  root.SetActive(false);
  EXPECT_EQ(trace, (std::vector<std::string>{"r.OnDisable", "c.OnDisable", "g.OnDisable"}));
  trace.clear();

  // A child switched off stays off when its parent comes back.
  child.SetActive(false);
  root.SetActive(true);
  // No second Awake for the root, and nothing from the child or from the grandchild below it.
  EXPECT_EQ(trace, (std::vector<std::string>{"r.OnEnable"}));
  // The grandchild's own flag was never touched; it is inactive only because an ancestor is.
  EXPECT_FALSE(grandchild.activeInHierarchy());
  EXPECT_TRUE(grandchild.activeSelf());
}

TEST_F(LifecycleTest, AwakeThatDeactivatesItsObjectSkipsOnEnable) {
  class HideSelf : public Behaviour {
   public:
    int enables = 0;
    // Runs inside AddComponent, so the object is already off when that call returns.
    void Awake() override { gameObject().SetActive(false); }
    void OnEnable() override { ++enables; }
  };
  auto& go = CreateGameObject("box");
  auto& h = go.AddComponent<HideSelf>();
  EXPECT_FALSE(go.activeSelf());
  EXPECT_EQ(h.enables, 0);
  // Awake does not run again, or it would switch the object off once more and OnEnable would stay
  // at 0.
  go.SetActive(true);
  EXPECT_EQ(h.enables, 1);
}

TEST_F(LifecycleTest, DisabledBehaviourIsAwokenButNotEnabledOrUpdated) {
  auto& go = CreateGameObject("x");
  go.SetActive(false);
  auto& t = AddTracer(go, "t");
  t.traceUpdates = true;
  t.SetEnabled(false);
  go.SetActive(true);
  // Awake depends only on the object being active, while OnEnable also needs the behaviour to be
  // enabled.
  EXPECT_EQ(trace, (std::vector<std::string>{"t.Awake"}));
  engine.Step(3);
  // Three frames add nothing, so Start is held back as well until the behaviour is enabled.
  EXPECT_EQ(trace.size(), 1u);
  t.SetEnabled(true);
  engine.Frame();
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[1], "t.OnEnable");
  EXPECT_EQ(trace[2], "t.Start");
  // Searched for rather than indexed, because fixed steps may come between Start and Update.
  EXPECT_NE(std::find(trace.begin(), trace.end(), "t.Update"), trace.end());
}

TEST_F(LifecycleTest, FixedStepsFollowScaledTime) {
  auto& go = CreateGameObject("x");
  auto& t = AddTracer(go, "t");
  t.traceUpdates = true;
  engine.Step(60);  // one second: 50 fixed steps of 0.02 s
  // Reads `trace` by reference, so after the clear below it counts only the new lines.
  auto count = [&](const std::string& s) { return std::count(trace.begin(), trace.end(), s); };
  EXPECT_EQ(count("t.FixedUpdate"), 50);
  EXPECT_EQ(count("t.Update"), 60);
  trace.clear();
  Time::timeScale = 0.f;
  engine.Step(30);
  EXPECT_EQ(count("t.FixedUpdate"), 0) << "time scale 0 runs no fixed step";
  // Frames go on at time scale 0 and Update still runs in each of them, only with a delta of zero.
  EXPECT_EQ(count("t.Update"), 30);
  EXPECT_DOUBLE_EQ(Time::deltaTime, 0.0);
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
  auto& parent = CreateGameObject("p");
  auto& child = CreateGameObject("c", &parent.transform());
  AddTracer(parent, "p");
  AddTracer(child, "c");
  Ref<GameObject> ref(&child);
  Ref<Tracer> comp(child.GetComponent<Tracer>());
  // Drops the lines written while the tracers were added.
  trace.clear();
  Destroy(parent);
  EXPECT_TRUE(ref) << "still alive until the end of the frame";
  // Objects waiting for destruction still take part in this frame, so both get their Start before
  // they go.
  engine.Frame();
  EXPECT_FALSE(ref);
  EXPECT_TRUE(ref == nullptr);
  EXPECT_TRUE(comp == nullptr);
  // OnDisable goes down from the parent through the whole subtree, then OnDestroy comes back up,
  // child before parent.
  EXPECT_EQ(trace, (std::vector<std::string>{"p.Start", "c.Start", "p.OnDisable", "c.OnDisable", "c.OnDestroy",
                                             "p.OnDestroy"}));
}

TEST_F(LifecycleTest, DelayedCallRunsOnScaledTimeAndIsDroppedWithItsOwner) {
  class Caller : public Behaviour {
   public:
    int calls = 0;
    void Ping() { ++calls; }
  };
  auto& go = CreateGameObject("x");
  auto& c = go.AddComponent<Caller>();
  c.Invoke(&Caller::Ping, 0.5f);
  // 29 frames of 1/60 s are about 0.483 s; the 30th reaches 0.5 s.
  engine.Step(29);
  EXPECT_EQ(c.calls, 0);
  engine.Step(1);
  EXPECT_EQ(c.calls, 1);

  c.Invoke(&Caller::Ping, 0.1f);
  Time::timeScale = 0.f;
  engine.Step(60);
  EXPECT_EQ(c.calls, 1) << "scaled time stands still";
  Time::timeScale = 1.f;
  Destroy(go);
  // The call needed 0.1 s, or 6 frames, so 30 would be enough to trigger it if it were still
  // pending. `c` no longer refers to a live object here, so nothing can be checked through it.
  engine.Step(30);  // must not call into the destroyed behaviour
  SUCCEED();
}

namespace {
class Manager : public Behaviour {
 public:
  // Shared by the whole process and so outlives each engine. As a Ref it compares equal to null
  // once its object is destroyed, and nobody has to clear it.
  static inline Ref<Manager> instance;
  void Awake() override {
    // The first one to wake keeps the slot; later ones leave it alone while the holder lives.
    if (instance == nullptr) instance = this;
  }
};
}  // namespace

TEST(Singleton, SlotIsRetakenOnceTheHolderIsDestroyed) {
  {
    Engine e;
    auto& a = CreateGameObject("a").AddComponent<Manager>();
    auto& b = CreateGameObject("b").AddComponent<Manager>();
    EXPECT_EQ(Manager::instance.get(), &a);
    (void)b;
  }
  EXPECT_TRUE(Manager::instance == nullptr) << "the engine that held it is gone";
  Engine e2;
  auto& c = CreateGameObject("c").AddComponent<Manager>();
  // The new manager gets the slot through the same null test in Awake, with no reset between the
  // two engines.
  EXPECT_EQ(Manager::instance.get(), &c);
}

TEST(EventTest, ListenersRunInOrderAndSkipDestroyedOwners) {
  Engine e;
  std::vector<int> order;
  class L : public Behaviour {
   public:
    std::vector<int>* out = nullptr;
    int id = 0;
    void On() { out->push_back(id); }
  };
  Event<> ev;
  auto& l1 = CreateGameObject("1").AddComponent<L>();
  auto& l2 = CreateGameObject("2").AddComponent<L>();
  l1.out = l2.out = &order;
  l1.id = 1;
  l2.id = 2;
  // Registered in the opposite order to creation and id, so the expected 2, 1, 3 can come only
  // from the order of registration.
  ev.AddListener(&l2, &L::On);
  ev.AddListener(&l1, &L::On);
  // A listener without an owner, so no object's destruction removes it.
  ev.AddListener([&] { order.push_back(3); });
  ev.Invoke();
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
  Destroy(l2.gameObject());
  // Destruction takes effect at the end of a frame; without this one the second listener would
  // still be alive and called.
  e.Frame();
  order.clear();
  ev.Invoke();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}
