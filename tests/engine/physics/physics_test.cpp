// The physics layer on small scenes on the real engine, stepped through the engine's frame loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/physics/physics.hpp"

using namespace engine;

namespace {

// Counts fixed steps so a test can run exactly n of them through Engine::Frame.
class StepCounter : public Behaviour {
 public:
  int steps = 0;
  void FixedUpdate() override { ++steps; }
};

struct Hit {
  std::string self, other;
  bool trigger;
  Vector3 normal{0.f};
  Vector3 point{0.f};
};

class Recorder : public Behaviour {
 public:
  std::vector<Hit>* log = nullptr;
  void OnTriggerEnter(Collider& other) override { log->push_back({gameObject().name(), other.gameObject().name(), true}); }
  void OnCollisionEnter(const Collision& c) override {
    log->push_back({gameObject().name(), c.gameObject->name(), false, c.contact.normal, c.contact.point});
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() : world(engine.AddSystem<PhysicsWorld>()) {
    counter = &CreateGameObject("clock").AddComponent<StepCounter>();
    engine.Step(1);
  }

  void Steps(int n) {
    const int target = counter->steps + n;
    while (counter->steps < target) engine.Frame();
  }

  GameObject& Sphere(const std::string& name, Vector3 at, float radius, bool body, bool trigger = false) {
    auto& go = CreateGameObject(name);
    go.transform().SetPosition(at);
    auto& c = go.AddComponent<SphereCollider>();
    c.SetRadius(radius);
    c.SetTrigger(trigger);
    if (body) go.AddComponent<Rigidbody>();
    go.AddComponent<Recorder>().log = &hits;
    return go;
  }

  GameObject& Box(const std::string& name, Vector3 at, Vector3 size, bool trigger = false, Transform* parent = nullptr) {
    auto& go = CreateGameObject(name, parent);
    go.transform().SetPosition(at);
    auto& c = go.AddComponent<BoxCollider>();
    c.SetSize(size);
    c.SetTrigger(trigger);
    go.AddComponent<Recorder>().log = &hits;
    return go;
  }

  int Count(const std::string& self, const std::string& other, bool trigger) const {
    int n = 0;
    for (const Hit& h : hits) n += (h.self == self && h.other == other && h.trigger == trigger) ? 1 : 0;
    return n;
  }

  static Rigidbody& Body(GameObject& go) { return *go.GetComponent<Rigidbody>(); }

  Engine engine;
  PhysicsWorld& world;
  StepCounter* counter = nullptr;
  std::vector<Hit> hits;
};

std::vector<std::string> Names(std::span<Collider* const> cs) {
  std::vector<std::string> out;
  for (Collider* c : cs) out.push_back(c->gameObject().name());
  return out;
}

}  // namespace

TEST_F(PhysicsTest, TriggerEntersOncePerOverlapOnBothSidesAndAgainAfterSeparation) {
  Physics::SetGravity({0, 0, 0});
  Box("gate", {0, 0, 0}, {2, 2, 0.5f}, true);
  auto& ball = Sphere("ball", {0, 0, -3}, 0.3f, true);
  Body(ball).SetVelocity({0, 0, 5});
  Steps(60);  // passes through the gate, staying inside it for several steps
  EXPECT_EQ(Count("gate", "ball", true), 1);
  EXPECT_EQ(Count("ball", "gate", true), 1);
  EXPECT_GT(ball.transform().position().z, 1.f);

  Body(ball).SetVelocity({0, 0, -5});
  Steps(60);  // back through it
  EXPECT_EQ(Count("gate", "ball", true), 2);
  EXPECT_EQ(Count("ball", "gate", true), 2);
}

TEST_F(PhysicsTest, TriggersNeedARigidBodyAndAnActiveEnabledCollider) {
  Box("gate", {0, 0, 0}, {2, 2, 2}, true);
  Box("wall", {0, 0, 0}, {1, 1, 1});                     // static meets static trigger: nothing
  auto& hidden = Sphere("hidden", {0, 0, 0}, 0.3f, true);  // inactive object
  hidden.SetActive(false);
  auto& off = Sphere("off", {0.5f, 0, 0}, 0.3f, true);  // disabled collider
  off.GetComponent<SphereCollider>()->SetEnabled(false);
  Physics::SetGravity({0, 0, 0});
  Steps(3);
  EXPECT_TRUE(hits.empty());

  off.GetComponent<SphereCollider>()->SetEnabled(true);
  hidden.SetActive(true);
  Steps(1);
  EXPECT_EQ(Count("gate", "off", true), 1);
  EXPECT_EQ(Count("gate", "hidden", true), 1);
  EXPECT_EQ(Count("gate", "wall", true), 0);
}

TEST_F(PhysicsTest, CollisionEnterReachesBothSidesUnlessTheirLayersIgnoreEachOther) {
  Physics::SetGravity({0, -10, 0});
  auto& floor = Box("floor", {0, -0.5f, 0}, {10, 1, 10});
  floor.SetLayer(3);
  auto& ball = Sphere("ball", {0, 1, 0}, 0.5f, true);
  ball.SetLayer(9);
  auto& ghost = Sphere("ghost", {3, 1, 0}, 0.5f, true);
  ghost.SetLayer(10);
  Physics::IgnoreLayerCollision(10, 3);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(3, 10));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 9));
  Steps(40);

  ASSERT_EQ(Count("ball", "floor", false), 1);
  EXPECT_EQ(Count("floor", "ball", false), 1);
  for (const Hit& h : hits) {
    if (h.self == "ball") {
      EXPECT_NEAR(h.normal.y, 1.f, 1e-3f);  // from the floor towards the ball
      EXPECT_NEAR(h.point.y, 0.f, 0.05f);
    }
    if (h.self == "floor") {
      EXPECT_NEAR(h.normal.y, -1.f, 1e-3f);
    }
  }
  EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.05f);  // resting on the floor
  EXPECT_EQ(Count("ghost", "floor", false), 0);
  EXPECT_LT(ghost.transform().position().y, -1.f);  // fell through

  // A layer change takes effect at the next step: the ghost now lands on a second floor.
  Box("floor2", {3, -5.5f, 0}, {10, 1, 10}).SetLayer(3);
  ghost.SetLayer(9);
  Steps(60);
  EXPECT_EQ(Count("ghost", "floor2", false), 1);
  EXPECT_NEAR(ghost.transform().position().y, -4.5f, 0.05f);
}

TEST_F(PhysicsTest, OverlapBoxFiltersByLayerMaskInCreationOrder) {
  auto& a = Sphere("a", {0, 0, 0}, 0.3f, true);
  auto& b = Sphere("b", {0.5f, 0, 0}, 0.3f, true);
  auto& c = Sphere("c", {0, 0.5f, 0}, 0.3f, false, true);  // a trigger without a body
  auto& far = Sphere("far", {5, 0, 0}, 0.3f, true);
  auto& hidden = Sphere("hidden", {0, 0, 0}, 0.3f, true);
  for (GameObject* go : {&a, &b, &c, &far, &hidden}) {
    if (auto* rb = go->GetComponent<Rigidbody>()) rb->useGravity = false;
    go->SetLayer(9);
  }
  b.SetLayer(11);
  hidden.SetActive(false);
  Steps(1);

  EXPECT_EQ(Names(Physics::OverlapBox({0, 0, 0}, {1, 1, 1}, QuaternionIdentity(), 1 << 9)),
            (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(Names(Physics::OverlapBox({0, 0, 0}, {1, 1, 1}, QuaternionIdentity(), (1 << 9) | (1 << 11))),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Names(Physics::OverlapBox({0, 0, 0}, {1, 1, 1}, QuaternionIdentity(), 1 << 11)),
            (std::vector<std::string>{"b"}));
  EXPECT_TRUE(Physics::OverlapBox({0, 0, 0}, {1, 1, 1}, QuaternionIdentity(), 1 << 5).empty());
  // A thin box turned 45 degrees about Z reaches "far" only along its length.
  EXPECT_EQ(Names(Physics::OverlapBox({2.5f, 0, 0}, {2.6f, 0.1f, 0.1f}, QuaternionIdentity(), 1 << 9)),
            (std::vector<std::string>{"a", "far"}));
  EXPECT_TRUE(Physics::OverlapBox({2.5f, 0, 0}, {2.6f, 0.1f, 0.1f}, AngleAxis(45, {0, 0, 1}), 1 << 9).empty());
  EXPECT_EQ(Names(Physics::OverlapSphere({5, 0.5f, 0}, 0.3f, 1 << 9)), (std::vector<std::string>{"far"}));
}

TEST_F(PhysicsTest, ForceModesChangeVelocityAsDocumentedOverOneStep) {
  struct Case {
    ForceMode mode;
    Vector3 input;
    Vector3 atOnce;     // velocity before any step
    Vector3 afterStep;  // after one step of 0.02 s
  };
  const float m = 2.f, dt = 0.02f;
  const Case cases[] = {
      {ForceMode::Force, {10, 0, 0}, {0, 0, 0}, {10 * dt / m, 0, 0}},
      {ForceMode::Acceleration, {0, 10, 0}, {0, 0, 0}, {0, 10 * dt, 0}},
      {ForceMode::Impulse, {0, 0, 4}, {0, 0, 4 / m}, {0, 0, 4 / m}},
      {ForceMode::VelocityChange, {3, 0, 0}, {3, 0, 0}, {3, 0, 0}},
  };
  Physics::SetGravity({0, -9.81f, 0});
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    ++i;
    auto& go = Sphere("body" + std::to_string(i), {10.f * static_cast<float>(i), 0, 0}, 0.5f, true);
    Rigidbody& rb = Body(go);
    rb.mass = m;
    rb.useGravity = false;
    rb.angularDrag = 0;
    Steps(1);
    rb.AddForce(c.input, c.mode);
    const Vector3 v0 = rb.velocity();
    EXPECT_NEAR(glm::length(v0 - c.atOnce), 0.f, 1e-5f);
    Steps(1);
    EXPECT_NEAR(glm::length(rb.velocity() - c.afterStep), 0.f, 1e-5f);
    Steps(1);  // a force lasts one step only
    EXPECT_NEAR(glm::length(rb.velocity() - c.afterStep), 0.f, 1e-5f);
  }
}

TEST_F(PhysicsTest, DragDividesVelocityEachStepAndGravityLeansWhereTheSceneSays) {
  Physics::SetGravity({0, 0, 2});
  auto& go = Sphere("ball", {0, 0, 0}, 0.3f, true);
  Rigidbody& rb = Body(go);
  rb.drag = 0.5f;
  Steps(1);
  rb.SetVelocity({0, 0, 0});
  Steps(2000);
  // Terminal speed of v = (v + g dt) / (1 + drag dt)... solved: g (1 + drag dt) / drag.
  EXPECT_NEAR(rb.velocity().z, 2.f * (1 + 0.5f * 0.02f) / 0.5f, 0.05f);
  EXPECT_NEAR(rb.velocity().x, 0.f, 1e-6f);
}

TEST_F(PhysicsTest, ExplosionPushesAwayFromTheLoweredCentreAndFallsOffWithDistance) {
  Physics::SetGravity({0, 0, 0});
  auto& nearBall = Sphere("near", {2, 0, 0}, 0.5f, true);
  auto& farBall = Sphere("far", {-4, 0, 0}, 0.5f, true);
  auto& outside = Sphere("outside", {0, 0, 9}, 0.5f, true);
  auto& inside = Sphere("inside", {20, 0, 0}, 1.f, true);
  Steps(1);
  const Vector3 at(0, 0, 0);
  const float radius = 6.f, force = 100.f;
  for (GameObject* go : {&nearBall, &farBall, &outside}) Body(*go).AddExplosionForce(force, at, radius, 0.f, ForceMode::Impulse);
  // Nearest points: (1.5, 0, 0) and (-3.5, 0, 0); scale 1 - d / r.
  EXPECT_NEAR(glm::length(Body(nearBall).velocity() - Vector3(force * (1 - 1.5f / radius), 0, 0)), 0.f, 1e-3f);
  EXPECT_NEAR(glm::length(Body(farBall).velocity() - Vector3(-force * (1 - 3.5f / radius), 0, 0)), 0.f, 1e-3f);
  EXPECT_EQ(Body(outside).velocity(), Vector3(0.f));

  // Inside the collider: full force from the lowered centre towards the centre of mass.
  Body(inside).AddExplosionForce(force, {20.5f, 0, 0}, radius, 2.f, ForceMode::VelocityChange);
  const Vector3 expected = glm::normalize(Vector3(-0.5f, 2.f, 0.f)) * force;
  EXPECT_NEAR(glm::length(Body(inside).velocity() - expected), 0.f, 1e-3f);

  // Radius 0: full force whatever the distance.
  Body(outside).AddExplosionForce(10.f, at, 0.f, 0.f, ForceMode::VelocityChange);
  EXPECT_NEAR(glm::length(Body(outside).velocity() - Vector3(0, 0, 10)), 0.f, 1e-3f);
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformUntilSwitchedToDynamic) {
  Physics::SetGravity({0, -10, 0});
  auto& ball = Sphere("ball", {0, 2, 0}, 0.3f, true);
  Rigidbody& rb = Body(ball);
  rb.SetKinematic(true);
  Steps(20);
  EXPECT_EQ(ball.transform().position(), Vector3(0, 2, 0));
  ball.transform().SetPosition({1, 3, 0});
  Steps(5);
  EXPECT_EQ(ball.transform().position(), Vector3(1, 3, 0));

  // A dynamic ball resting on it is held up, then falls once the switch lets go.
  auto& rider = Sphere("rider", {1, 3.61f, 0}, 0.3f, true);
  Steps(20);
  EXPECT_NEAR(rider.transform().position().y, 3.6f, 0.05f);
  rb.SetKinematic(false);
  EXPECT_FALSE(rb.isKinematic());
  Steps(20);
  EXPECT_LT(ball.transform().position().y, 2.5f);
  EXPECT_LT(rb.velocity().y, -1.f);

  rb.SetKinematic(true);
  const Vector3 held = ball.transform().position();
  Steps(10);
  EXPECT_EQ(ball.transform().position(), held);
  EXPECT_EQ(rb.velocity(), Vector3(0.f));
}

TEST_F(PhysicsTest, RadiusChangeTakesEffectAtTheNextStepAndFollowsTheScale) {
  Physics::SetGravity({0, -10, 0});
  Box("floor", {0, -0.5f, 0}, {10, 1, 10});
  auto& ball = Sphere("ball", {0, 0.1f, 0}, 0.02f, true);
  ball.transform().SetLocalScale({5, 5, 5});  // world radius 0.1
  Steps(30);
  EXPECT_NEAR(ball.transform().position().y, 0.1f, 0.02f);

  auto& col = *ball.GetComponent<SphereCollider>();
  for (int i = 0; i < 8; ++i) {  // grows 0.02 -> 0.06 as the game does
    col.SetRadius(col.radius() + 0.005f);
    Steps(3);
  }
  Steps(30);
  EXPECT_NEAR(ball.transform().position().y, 0.3f, 0.02f);
  EXPECT_NEAR(col.bounds().extents.x, 0.3f, 1e-5f);

  // A trigger reaches the ball only once the ball has grown into it.
  auto& probe = Sphere("probe", {0.65f, 0.3f, 0}, 0.3f, false, true);
  Steps(2);
  EXPECT_EQ(Count("probe", "ball", true), 0);
  col.SetRadius(0.08f);  // world radius 0.4
  Steps(2);
  EXPECT_EQ(Count("probe", "ball", true), 1);
  (void)probe;
}

TEST_F(PhysicsTest, GatesOnATurnedParentTriggerWhereTheyNowStand) {
  Physics::SetGravity({0, 0, 0});
  auto& rotator = CreateGameObject("rotator");
  // A gate near the top of the tube wall; the ball rolls along the bottom.
  Box("gate", {0, 2, 5}, {1.5f, 1.5f, 0.5f}, true, &rotator.transform());
  auto& ball = Sphere("ball", {0, -2, 3}, 0.3f, true);
  Body(ball).SetVelocity({0, 0, 4});
  Steps(40);
  EXPECT_GT(ball.transform().position().z, 5.5f);
  EXPECT_EQ(Count("gate", "ball", true), 0);

  rotator.transform().SetRotation(AngleAxis(180, {0, 0, 1}));  // the gate is now at the bottom
  ball.transform().SetPosition({0, -2, 3});
  Body(ball).SetVelocity({0, 0, 4});
  Steps(1);
  EXPECT_TRUE(hits.empty());
  Steps(40);
  EXPECT_EQ(Count("gate", "ball", true), 1);
  EXPECT_EQ(Count("ball", "gate", true), 1);
}

namespace {
// A gate that returns every ball it touches, as the minus gate does, and then hides itself.
class Swallower : public Behaviour {
 public:
  int budget = 1;
  std::vector<std::string>* log = nullptr;
  void OnTriggerEnter(Collider& other) override {
    log->push_back(other.gameObject().name());
    other.gameObject().SetActive(false);
    other.gameObject().SetLayer(0);
    other.gameObject().transform().SetPosition({100, 0, 0});
    if (--budget == 0) gameObject().SetActive(false);
    // A query from inside a callback works and sees the hidden ball gone.
    for (Collider* c : Physics::OverlapBox(transform().position(), {2, 2, 2})) {
      EXPECT_TRUE(c->gameObject().activeInHierarchy());
    }
  }
};
}  // namespace

TEST_F(PhysicsTest, CallbackMayDeactivateObjectsMidDispatch) {
  Physics::SetGravity({0, 0, 0});
  auto& gate = Box("gate", {0, 0, 0}, {3, 3, 3}, true);
  std::vector<std::string> swallowed;
  auto& s = gate.AddComponent<Swallower>();
  s.log = &swallowed;
  s.budget = 2;
  std::vector<GameObject*> balls;
  for (int i = 0; i < 4; ++i) balls.push_back(&Sphere(std::string("b").append(std::to_string(i)), {0.3f * static_cast<float>(i), 0, 0}, 0.2f, true));
  Steps(1);  // all four enter in the same step
  EXPECT_EQ(swallowed, (std::vector<std::string>{"b0", "b1"}));
  EXPECT_FALSE(gate.activeInHierarchy());
  // The swallowed balls hear nothing; the others hear only that they entered before the gate left.
  EXPECT_EQ(Count("b0", "gate", true), 0);
  EXPECT_EQ(Count("b2", "gate", true), 0);
  EXPECT_FALSE(balls[0]->activeInHierarchy());
  EXPECT_TRUE(balls[2]->activeInHierarchy());

  // Shown again in place, the gate meets the two left as a fresh overlap.
  gate.SetActive(true);
  Steps(1);
  EXPECT_EQ(swallowed, (std::vector<std::string>{"b0", "b1", "b2", "b3"}));
}

TEST_F(PhysicsTest, PooledBodiesShowHideAndSwitchCollidersWithoutAllocating) {
  hits.reserve(100000);  // the recorder's own log must not count
  Physics::SetGravity({0, -9.81f, 0});
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  auto& gate = Box("gate", {0, 0.5f, 0}, {4, 1, 4}, true);
  auto& pool = CreateGameObject("pool");
  auto& templ = CreateGameObject("ball", &pool.transform());
  templ.AddComponent<SphereCollider>().SetRadius(0.3f);
  templ.AddComponent<Rigidbody>();
  templ.SetActive(false);
  std::vector<GameObject*> balls;
  for (int i = 0; i < 50; ++i) balls.push_back(&Instantiate(templ, &pool.transform()));
  auto cycle = [&](int round) {
    for (std::size_t i = 0; i < balls.size(); ++i) {
      GameObject& b = *balls[i];
      b.transform().SetPosition({static_cast<float>(i % 10) - 5.f, 0.5f, static_cast<float>(i / 10) - 2.5f});
      b.SetActive(true);
      b.GetComponent<Rigidbody>()->SetVelocity({0, 0, 1});
    }
    Steps(3);
    for (std::size_t i = 0; i < balls.size(); i += 2) balls[i]->GetComponent<SphereCollider>()->SetEnabled(round % 2 == 0);
    balls[1]->SetLayer(round % 2 ? 9 : 0);
    Steps(3);
    for (GameObject* b : balls) b->SetActive(false);
    gate.SetActive(round % 2 == 0);
    Steps(2);
    for (GameObject* b : balls) b->GetComponent<SphereCollider>()->SetEnabled(true);
  };
  for (int round = 0; round < 4; ++round) cycle(round);  // warm up
  AllocationScope allocs;
  for (int round = 0; round < 4; ++round) cycle(round);
  EXPECT_EQ(allocs.count(), 0u);
  EXPECT_GT(Count("gate", "ball", true), 0);  // the pool did meet the gate
}

// A hidden pool joins Bullet's world a few bodies a step, hidden static colliders too; one shown
// before its turn takes part at once, and the joining allocates nothing.
TEST_F(PhysicsTest, HiddenBodiesJoinOverStepsAndOneShownMeanwhileFallsAtOnce) {
  Physics::SetGravity({0, -10, 0});
  for (int i = 0; i < 300; ++i) Box("prop", {0, -0.5f, 0}, {1, 1, 1}).SetActive(false);
  auto& floor = Box("floor", {0, -0.5f, 0}, {20, 1, 20});  // its turn would come after the props
  floor.SetActive(false);
  auto& pool = CreateGameObject("pool");
  auto& templ = CreateGameObject("ball", &pool.transform());
  templ.AddComponent<SphereCollider>().SetRadius(0.3f);
  templ.AddComponent<Rigidbody>();
  templ.AddComponent<Recorder>().log = &hits;
  templ.SetActive(false);
  std::vector<GameObject*> balls;
  for (int i = 0; i < 400; ++i) balls.push_back(&Instantiate(templ, &pool.transform()));
  GameObject& last = *balls.back();  // its turn to join would come last
  last.transform().SetPosition({0, 2, 0});
  Steps(1);
  last.SetActive(true);
  floor.SetActive(true);
  Steps(1);
  EXPECT_LT(last.transform().position().y, 2.f) << "shown, it falls from the first step";
  const AllocationScope allocs;
  Steps(12);  // the rest of the pool joins meanwhile
  EXPECT_EQ(allocs.count(), 0u);
  Steps(40);
  EXPECT_NEAR(last.transform().position().y, 0.3f, 0.02f);
  EXPECT_EQ(Count("ball", "floor", false), 1);
}

// Hidden pool balls made first never use up the joining turns of a ball hidden later: it leaves
// the simulation at once and stays where it was hidden.
TEST_F(PhysicsTest, ABallHiddenAfterAHiddenPoolStopsAtOnce) {
  Physics::SetGravity({0, -10, 0});
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  for (int i = 0; i < 200; ++i) Sphere("pooled", {0.f, 5.f, 0.7f * static_cast<float>(i)}, 0.3f, true).SetActive(false);
  auto& ball = Sphere("ball", {0, 3, 0}, 0.3f, true);
  Steps(10);
  const float y = ball.transform().position().y;
  ASSERT_LT(y, 3.f);
  ball.SetActive(false);
  Steps(60);
  EXPECT_EQ(ball.transform().position().y, y);
  EXPECT_EQ(Count("ball", "floor", false), 0);
}

// A collider moved under a body's object becomes part of the body, and static again once taken
// out, whenever in play the parent changes: carried by the cart, the plank holds it up on a ledge.
TEST_F(PhysicsTest, AColliderGivenABodysParentBecomesPartOfTheBodyAndStaticOnceTakenOut) {
  Physics::SetGravity({0, -10, 0});
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  Box("ledge", {2.5f, 1.f, 0}, {2, 1, 2});
  auto& cart = Box("cart", {0, 3, 0}, {1, 1, 1});
  cart.AddComponent<Rigidbody>().freezeRotation = true;
  auto& plank = Box("plank", {1.5f, 3, 0}, {2, 0.2f, 1});
  Steps(5);
  EXPECT_EQ(plank.transform().position().y, 3.f) << "static on its own";
  plank.transform().SetParent(&cart.transform());
  Steps(60);
  EXPECT_NEAR(plank.transform().position().y, 1.6f, 0.05f) << "the cart rests on the ledge by the plank";
  plank.transform().SetParent(nullptr);
  Steps(60);
  EXPECT_NEAR(cart.transform().position().y, 0.5f, 0.05f) << "without it the cart falls to the floor";
  EXPECT_NEAR(plank.transform().position().y, 1.6f, 0.05f) << "and the plank stays";
}

// Hidden static colliders shown during play, among rolling balls, grow nothing on the ball grid.
TEST_F(PhysicsTest, StaticCollidersShownAmongBallsAllocateNothing) {
  Physics::SetGravity({0, -10, 3});
  Box("floor", {0, -0.5f, 0}, {20, 1, 40});
  std::vector<GameObject*> posts;
  for (int i = 0; i < 100; ++i) {
    posts.push_back(&Box("post", {-9.f + 0.18f * static_cast<float>(i), 0.5f, 8.6f}, {0.1f, 1.f, 0.1f}));
    posts.back()->SetActive(false);
  }
  for (int i = 0; i < 50; ++i) Sphere("ball", {-8.f + 0.35f * static_cast<float>(i), 0.3f, 8.f}, 0.15f, true);
  Steps(10);
  hits.reserve(10000);  // the recorder's own log
  const AllocationScope allocs;
  for (GameObject* post : posts) post->SetActive(true);
  Steps(60);
  EXPECT_EQ(allocs.count(), 0u);
  EXPECT_GT(Count("ball", "post", false), 0) << "the balls did reach the posts";
}

TEST_F(PhysicsTest, BallsMadeOrShownJustAboveTheFloorLandOnIt) {
  // 0.05 above the floor: apart, but within the broadphase's rounding of it.
  Physics::SetGravity({0, -10, 0});
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  auto& made = Sphere("made", {0, 0.35f, 0}, 0.3f, true);
  auto& shown = Sphere("shown", {3, 0.35f, 0}, 0.3f, true);
  shown.SetActive(false);
  Steps(2);
  shown.SetActive(true);
  Steps(50);
  EXPECT_NEAR(made.transform().position().y, 0.3f, 0.02f);
  EXPECT_NEAR(shown.transform().position().y, 0.3f, 0.02f);
  EXPECT_EQ(Count("made", "floor", false), 1);
  EXPECT_EQ(Count("shown", "floor", false), 1);
}

TEST_F(PhysicsTest, BallsMeetingHearCollisionEnterOnceUnlessTheirLayersIgnoreEachOther) {
  Physics::SetGravity({0, 0, 0});
  auto& a = Sphere("a", {-1, 0, 0}, 0.3f, true);
  auto& b = Sphere("b", {1, 0, 0}, 0.3f, true);
  auto& ghost = Sphere("ghost", {-1, 3, 0}, 0.3f, true);
  auto& other = Sphere("other", {1, 3, 0}, 0.3f, true);
  ghost.SetLayer(10);
  other.SetLayer(11);
  Physics::IgnoreLayerCollision(10, 11);
  for (GameObject* go : {&a, &ghost}) Body(*go).SetVelocity({2, 0, 0});
  for (GameObject* go : {&b, &other}) Body(*go).SetVelocity({-2, 0, 0});
  Steps(40);

  ASSERT_EQ(Count("a", "b", false), 1);
  ASSERT_EQ(Count("b", "a", false), 1);
  for (const Hit& h : hits) {
    const Vector3 expected(h.self == "a" ? -1.f : 1.f, 0.f, 0.f);  // from the other towards the receiver
    EXPECT_NEAR(glm::length(h.normal - expected), 0.f, 1e-3f);
    EXPECT_NEAR(h.point.x, 0.f, 0.05f);
  }
  EXPECT_LT(a.transform().position().x, -0.3f);  // they bounced apart
  EXPECT_EQ(Count("ghost", "other", false) + Count("other", "ghost", false), 0);
  EXPECT_GT(ghost.transform().position().x, 0.5f);  // passed through

  // Once the layers collide again they meet on the way back.
  Physics::IgnoreLayerCollision(10, 11, false);
  Body(ghost).SetVelocity({-2, 0, 0});
  Body(other).SetVelocity({2, 0, 0});
  Steps(40);
  EXPECT_EQ(Count("ghost", "other", false), 1);
  EXPECT_EQ(Count("other", "ghost", false), 1);
}

TEST_F(PhysicsTest, HeapOfBallsRestsWithoutSinkingOrBoiling) {
  Physics::SetGravity({0, -10, 0});
  Box("floor", {0, -0.5f, 0}, {4, 1, 4});
  Box("left", {-2.25f, 1, 0}, {0.5f, 3, 4});
  Box("right", {2.25f, 1, 0}, {0.5f, 3, 4});
  Box("back", {0, 1, -2.25f}, {4, 3, 0.5f});
  Box("front", {0, 1, 2.25f}, {4, 3, 0.5f});
  std::vector<GameObject*> balls;
  for (int i = 0; i < 125; ++i) {
    const Vector3 at(-1.f + 0.5f * static_cast<float>(i % 5), 0.3f + 0.5f * static_cast<float>(i / 25),
                     -1.f + 0.5f * static_cast<float>((i / 5) % 5) + 0.01f * static_cast<float>(i % 3));
    balls.push_back(&Sphere("ball" + std::to_string(i), at, 0.2f, true));
  }
  Steps(150);
  float deepest = 0.f, fastest = 0.f, lowest = 10.f;
  for (std::size_t i = 0; i < balls.size(); ++i) {
    const Vector3 p = balls[i]->transform().position();
    lowest = std::min(lowest, p.y);
    fastest = std::max(fastest, glm::length(Body(*balls[i]).velocity()));
    EXPECT_LT(std::max(std::fabs(p.x), std::fabs(p.z)), 2.f - 0.19f);
    for (std::size_t j = i + 1; j < balls.size(); ++j) {
      deepest = std::max(deepest, 0.4f - glm::length(p - balls[j]->transform().position()));
    }
  }
  EXPECT_GT(lowest, 0.18f);   // nothing sinks into the floor
  EXPECT_LT(deepest, 0.02f);  // nor into each other
  EXPECT_LT(fastest, 0.3f);   // and the heap does not boil
}

TEST_F(PhysicsTest, BallsTouchingEachOtherSleepAndWakeTogether) {
  Physics::SetGravity({0, -10, 0});
  Box("floor", {0, -0.5f, 0}, {10, 1, 10});
  std::vector<GameObject*> row;
  for (int i = 0; i < 3; ++i) row.push_back(&Sphere("ball" + std::to_string(i), {0.6f * static_cast<float>(i), 0.3f, 0}, 0.3f, true));
  Steps(200);  // more than 2 s at rest
  for (GameObject* b : row) EXPECT_TRUE(Body(*b).IsSleeping()) << b->name();
  Body(*row[0]).SetVelocity({1, 0, 0});  // pushed into the others
  Steps(1);
  EXPECT_FALSE(Body(*row[2]).IsSleeping());  // the far one wakes through the middle one
  Steps(20);
  EXPECT_GT(row[2]->transform().position().x, 1.25f);
}

// Benchmarks read where the steps' time went: only the steps timed count, from zero each time.
TEST_F(PhysicsTest, StepTimesCountOnlyTheStepsTimedFromZero) {
  Box("floor", {0, -0.5f, 0}, {10, 1, 10});
  for (int i = 0; i < 3; ++i) Sphere("ball" + std::to_string(i), {0.7f * static_cast<float>(i), 1.f, 0}, 0.3f, true);
  Steps(2);
  EXPECT_EQ(world.stepTimes().steps, 0);
  world.TimeSteps(true);
  Steps(3);
  world.TimeSteps(false);
  Steps(2);
  const StepTimes t = world.stepTimes();
  EXPECT_EQ(t.steps, 3);
  for (const double part : {t.sync, t.search, t.solve, t.writeBack, t.events}) EXPECT_GE(part, 0.0);
  EXPECT_GT(t.sync + t.search + t.solve + t.writeBack + t.events, 0.0);
  world.TimeSteps(true);
  EXPECT_EQ(world.stepTimes().steps, 0);
}

TEST_F(PhysicsTest, DynamicBodyMovedByTheGameJumpsThereKeepingItsVelocity) {
  Physics::SetGravity({0, 0, 0});
  auto& ball = Sphere("ball", {0, 0, 0}, 0.3f, true);
  Body(ball).SetVelocity({1, 0, 0});
  Steps(5);
  EXPECT_NEAR(ball.transform().position().x, 0.1f, 1e-4f);
  ball.transform().SetPosition({0, 5, 0});
  EXPECT_EQ(Body(ball).position(), Vector3(0, 5, 0));
  Steps(5);
  EXPECT_NEAR(glm::length(ball.transform().position() - Vector3(0.1f, 5, 0)), 0.f, 1e-4f);
}

TEST_F(PhysicsTest, BadInputIsIgnoredWithoutCrashing) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  auto& ball = Sphere("ball", {0, 0, 0}, 0.3f, true);
  Rigidbody& rb = Body(ball);
  auto& col = *ball.GetComponent<SphereCollider>();
  col.SetRadius(nan);
  col.SetRadius(-1.f);
  EXPECT_EQ(col.radius(), 0.3f);
  rb.AddForce({nan, 0, 0});
  rb.AddForce({inf, 0, 0}, ForceMode::Impulse);
  rb.SetVelocity({0, nan, 0});
  rb.AddExplosionForce(nan, {0, 0, 0}, 1.f);
  rb.mass = -5.f;
  rb.drag = nan;
  Physics::SetGravity({nan, 0, 0});
  Physics::IgnoreLayerCollision(-1, 40);
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(99, 0));
  EXPECT_TRUE(Physics::OverlapBox({nan, 0, 0}, {1, 1, 1}).empty());
  auto& box = Box("box", {0, 0, 0}, {1, 1, 1});
  box.GetComponent<BoxCollider>()->SetSize({nan, 1, 1});
  box.transform().SetPosition({nan, 0, 0});
  Steps(5);
  const Vector3 p = ball.transform().position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_TRUE(std::isfinite(rb.velocity().x));
}

TEST_F(PhysicsTest, BodyWithChildCollidersMovesAsOneAndNamesTheChildThatTouched) {
  Physics::SetGravity({0, -10, 0});
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  auto& body = CreateGameObject("body");
  body.transform().SetPosition({0, 2, 0});
  body.AddComponent<BoxCollider>().SetSize({1, 0.2f, 1});
  auto& rb = body.AddComponent<Rigidbody>();
  rb.freezeRotation = true;
  auto& foot = Box("foot", {0, 1.5f, 0}, {0.4f, 0.4f, 0.4f}, false, &body.transform());
  EXPECT_EQ(foot.GetComponent<BoxCollider>()->attachedRigidbody(), &rb);
  Steps(80);
  // Resting on the foot: the foot's bottom at 0, the body 0.7 above it.
  EXPECT_NEAR(foot.transform().position().y, 0.2f, 0.03f);
  EXPECT_NEAR(body.transform().position().y, 0.7f, 0.03f);
  EXPECT_EQ(Count("foot", "floor", false), 1);
  EXPECT_EQ(Count("floor", "foot", false), 1);
}

TEST_F(PhysicsTest, DestroyingBodiesAndCollidersMidSceneIsSafe) {
  Physics::SetGravity({0, -10, 0});
  Box("floor", {0, -0.5f, 0}, {20, 1, 20});
  auto& a = Sphere("a", {0, 0.5f, 0}, 0.5f, true);
  auto& b = Sphere("b", {2, 0.5f, 0}, 0.5f, true);
  auto& c = Sphere("c", {4, 3, 0}, 0.5f, true);
  Steps(10);
  Destroy(a.GetComponent<SphereCollider>());  // a body left without a shape falls
  Destroy(b.GetComponent<Rigidbody>());        // a collider left without a body stands still
  Steps(30);
  EXPECT_LT(a.transform().position().y, -1.f);
  EXPECT_NEAR(b.transform().position().y, 0.5f, 0.02f);
  c.transform().SetPosition({2, 2, 0});  // lands on b, now a static ball
  Steps(40);
  EXPECT_NEAR(c.transform().position().y, 1.5f, 0.05f);
  EXPECT_EQ(Count("c", "b", false), 1);
  Destroy(&c);
  Destroy(&b);
  Steps(5);
  EXPECT_EQ(world.bodyCount(), 1);  // a's body remains
}

namespace {

// A small scene run twice, once with the ball grid and once with Bullet's own contacts: the grid
// must move balls as Bullet does.
struct BallState {
  Vector3 position, velocity, spin;
};

enum class Moves { HeadOn, Glancing, RollingOnFloor, StackOnFloor };

std::vector<BallState> RunScene(Moves scene, bool ballGrid, int steps) {
  Engine engine;
  PhysicsSettings settings;
  settings.ballGrid = ballGrid;
  auto& world = engine.AddSystem<PhysicsWorld>(settings);
  world.SetGravity(scene == Moves::HeadOn || scene == Moves::Glancing ? Vector3(0.f) : Vector3(0, -9.81f, 2.5f));
  if (scene == Moves::RollingOnFloor || scene == Moves::StackOnFloor) {
    auto& floor = CreateGameObject("floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    auto& c = floor.AddComponent<BoxCollider>();
    c.SetSize({20, 1, 40});
    c.friction = 1.f;
  }
  std::vector<Rigidbody*> balls;
  auto ball = [&](Vector3 at, Vector3 velocity, float bounciness) {
    auto& go = CreateGameObject("ball");
    go.transform().SetPosition(at);
    auto& c = go.AddComponent<SphereCollider>();
    c.SetRadius(0.3f);
    c.friction = 0.5f;
    c.bounciness = bounciness;
    auto& rb = go.AddComponent<Rigidbody>();
    rb.SetVelocity(velocity);
    balls.push_back(&rb);
  };
  switch (scene) {
    case Moves::HeadOn:
      ball({-1, 0, 0}, {2, 0, 0}, 0.8f);
      ball({1, 0, 0}, {-1, 0, 0}, 0.8f);
      break;
    case Moves::Glancing:
      ball({-1, 0, 0}, {3, 0, 0}, 0.f);
      ball({1, 0.3f, 0.1f}, {0, 0, 0}, 0.f);
      break;
    case Moves::RollingOnFloor:
      ball({0, 0.3f, 0}, {1, 0, 0}, 0.f);
      break;
    case Moves::StackOnFloor:
      ball({0, 0.3f, 0}, {0, 0, 0}, 0.f);
      ball({0.05f, 0.9f, 0}, {0, 0, 0}, 0.f);
      break;
  }
  for (int i = 0; i < steps; ++i) world.OnFixedStep(0.02f);
  std::vector<BallState> out;
  for (Rigidbody* rb : balls) out.push_back({rb->position(), rb->velocity(), rb->angularVelocity()});
  return out;
}

}  // namespace

TEST(BallGridTest, MovesBallsAsBulletsOwnContactsDo) {
  struct Case {
    Moves scene;
    int steps;
    const char* name;
    Vector3 start;  // the first ball's velocity at the start
  };
  const Case cases[] = {
      {Moves::HeadOn, 40, "head-on bounce", {2, 0, 0}},
      {Moves::Glancing, 40, "glancing blow with friction", {3, 0, 0}},
      {Moves::RollingOnFloor, 100, "rolling down a leaning floor", {1, 0, 0}},
      {Moves::StackOnFloor, 40, "ball sliding off a ball on the floor", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BallState> ours = RunScene(c.scene, true, c.steps);
    const std::vector<BallState> bullets = RunScene(c.scene, false, c.steps);
    ASSERT_EQ(ours.size(), bullets.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_NEAR(glm::length(ours[i].position - bullets[i].position), 0.f, 1e-3f);
      EXPECT_NEAR(glm::length(ours[i].velocity - bullets[i].velocity), 0.f, 5e-3f);
      EXPECT_NEAR(glm::length(ours[i].spin - bullets[i].spin), 0.f, 1e-2f);
    }
    // And something happened: the balls met, or rolled.
    EXPECT_GT(glm::length(ours[0].velocity - c.start), 0.1f);
  }
}

namespace {

// A pile of balls on a floor between walls, with boxes dropped on it and a kinematic pusher, on
// the engine's job system with `threads` threads. Returns every ball's and box's pose.
std::vector<Vector4> RunPile(int threads, int frames, int balls) {
  EngineOptions options;
  options.workers = threads;
  options.seed = 7;
  Engine engine(options);
  engine.AddSystem<PhysicsWorld>();
  Physics::SetGravity({0.f, -9.81f, 1.5f});
  auto box = [](Vector3 at, Vector3 size) -> GameObject& {
    auto& go = CreateGameObject("box");
    go.transform().SetPosition(at);
    go.AddComponent<BoxCollider>().SetSize(size);
    return go;
  };
  box({0, -0.5f, 0}, {8, 1, 30});
  box({-4.5f, 2, 0}, {1, 6, 30});
  box({4.5f, 2, 0}, {1, 6, 30});
  box({0, 2, 15.5f}, {8, 6, 1});
  std::vector<Rigidbody*> bodies;
  for (int i = 0; i < balls; ++i) {
    auto& go = CreateGameObject("ball");
    go.transform().SetPosition({-3.f + 0.62f * static_cast<float>(i % 10), 0.4f + 0.62f * static_cast<float>(i / 100),
                                -10.f + 0.62f * static_cast<float>((i / 10) % 10) + 2.f * static_cast<float>(i / 100)});
    go.AddComponent<SphereCollider>().SetRadius(0.3f);
    auto& rb = go.AddComponent<Rigidbody>();
    rb.drag = 0.5f;
    bodies.push_back(&rb);
  }
  for (int i = 0; i < 6; ++i) {
    auto& go = box({-2.f + 0.8f * static_cast<float>(i), 4.f, -6.f + 1.5f * static_cast<float>(i)}, {0.6f, 0.6f, 0.6f});
    auto& rb = go.AddComponent<Rigidbody>();
    rb.mass = 3.f;
    bodies.push_back(&rb);
  }
  auto& pusher = box({0, 0.5f, -13.f}, {7, 1, 0.5f});
  pusher.AddComponent<Rigidbody>().SetKinematic(true);
  std::vector<Vector4> out;
  for (int f = 0; f < frames; ++f) {
    pusher.transform().SetPosition({0, 0.5f, -13.f + 0.01f * static_cast<float>(f)});
    engine.Frame();
  }
  for (const Rigidbody* rb : bodies) {
    const Vector3 p = rb->position();
    const Quaternion q = rb->transform().rotation();
    out.push_back({p.x, p.y, p.z, q.w + q.x * 3.f + q.y * 5.f + q.z * 7.f});
  }
  return out;
}

}  // namespace

TEST(JobSystemPhysicsTest, TheSameSceneEndsTheSameBitForBitOnOneTwoAndFourThreads) {
  // 400 balls are cut into a few slabs; 800 give every one of four threads slabs of its own.
  for (const int balls : {400, 800}) {
    SCOPED_TRACE(balls);
    const std::vector<Vector4> one = RunPile(1, 150, balls);
    for (const int threads : {2, 4}) {
      SCOPED_TRACE(threads);
      const std::vector<Vector4> other = RunPile(threads, 150, balls);
      ASSERT_EQ(other.size(), one.size());
      for (std::size_t i = 0; i < one.size(); ++i) {
        // Bit for bit: the same floats, not merely close ones.
        ASSERT_EQ(std::memcmp(&one[i], &other[i], sizeof(Vector4)), 0) << "body " << i;
      }
    }
    // And the pile moved: balls rolled forward and settled on the floor, none fell through.
    float forward = 0.f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(balls); ++i) {
      forward += one[i].z;
      EXPECT_GT(one[i].y, 0.f) << i;
    }
    EXPECT_GT(forward / static_cast<float>(balls), -3.f);
  }
}

// A loaded scene's colliders and bodies go into the physics world with its load, not in the first
// step of play: queries find them before any step, and the first step has nothing left to add.
TEST(SceneLoadTest, ALoadedSceneIsInThePhysicsWorldBeforeTheFirstStep) {
  Engine engine;
  engine.AddSystem<PhysicsWorld>().SetGravity({0, 0, 0});
  engine.BuildScene("Loaded", [](Scene&) {
    for (int i = 0; i < 300; ++i) {
      auto& go = CreateGameObject("Box");
      go.transform().SetPosition({static_cast<float>(i % 20), 0.f, static_cast<float>(i / 20)});
      go.AddComponent<BoxCollider>().SetSize({0.5f, 0.5f, 0.5f});
      if (i % 3 == 0) go.AddComponent<Rigidbody>();
    }
    auto& hidden = CreateGameObject("Hidden");
    hidden.AddComponent<SphereCollider>();
    hidden.SetActive(false);
  });
  EXPECT_EQ(Physics::OverlapBox({9.5f, 0.f, 7.f}, {12.f, 1.f, 9.f}).size(), 300u) << "before any step";
  engine.Step(2);
  EXPECT_EQ(Physics::OverlapBox({9.5f, 0.f, 7.f}, {12.f, 1.f, 9.f}).size(), 300u);
}

// A fast sphere (0.6 a step, as the cannon's shots) meeting a box wherever the steps put it:
// found deep in the box, its contact goes on the face it came in through, so the box is pushed
// on. On the nearest face (a side, or the far one, along which the sphere was leaving) the box
// got nothing.
TEST(FastSphereTest, KnocksTheBoxItMeetsWhateverThePhaseOfTheSteps) {
  constexpr float kAcross[] = {-0.3f, -0.15f, 0.15f, 0.3f};  // where on its front, off the middle
  for (int k = 0; k < 24; ++k) {
    const float depth = 0.1f * static_cast<float>(k % 6);  // where the box stands in a step's flight
    const float across = kAcross[k / 6];
    SCOPED_TRACE(::testing::Message() << "depth " << depth << ", across " << across);
    Engine engine;
    engine.AddSystem<PhysicsWorld>().SetGravity({0, 0, 0});
    auto& box = CreateGameObject("Box");
    box.transform().SetPosition({0.f, 0.f, 10.f + depth});
    box.AddComponent<BoxCollider>().SetSize({0.8f, 0.8f, 0.8f});
    auto& boxBody = box.AddComponent<Rigidbody>();
    boxBody.mass = 1.5f;
    auto& shot = CreateGameObject("Shot");
    shot.transform().SetPosition({across - 0.1f, 0.f, 0.f});
    shot.AddComponent<SphereCollider>().SetRadius(0.15f);
    auto& shotBody = shot.AddComponent<Rigidbody>();
    shotBody.SetVelocity({0.01f * 30.f, 0.f, 30.f});  // a little sideways, as shots at a box off the axis fly
    engine.StepSeconds(0.5);
    EXPECT_GT(boxBody.velocity().z, 1.f) << "the box is knocked on";
  }
}
