// Starting balls, their upgrade, and the pusher and stopper sweeps.
#include <gtest/gtest.h>

#include "tests/game/fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::StageWorld;

namespace {
// Adds up the children whose own active flag is set. It reads the objects and not startBallCount,
// so a count that moves without its ball being shown fails the tests.
int ShownStartBalls() {
  int n = 0;
  Transform& t = StartBallSet::instance->transform();
  for (int i = 0; i < t.childCount(); ++i) n += t.GetChild(i)->gameObject().activeSelf();
  return n;
}
}  // namespace

TEST(StartBallTest, FreshInstallShowsFiveAndUpgradeStopsAtTwenty) {
  StageWorld w;
  auto& set = *StartBallSet::instance;
  EXPECT_EQ(set.startBallCount, 5);
  EXPECT_EQ(ShownStartBalls(), 5);
  // Fourteen upgrades take the count from 5 to 19, one short of the cap, so the calls below meet
  // the limit from both sides: the twentieth ball is granted and a twenty-first refused.
  for (int i = 5; i < 19; ++i) ASSERT_TRUE(set.StartBallCountUP());
  EXPECT_EQ(set.startBallCount, 19);
  EXPECT_TRUE(set.StartBallCountUP());
  EXPECT_EQ(Prefs::GetInt("StartBallCount"), 20);
  EXPECT_EQ(ShownStartBalls(), 20);
  EXPECT_EQ(BallPoolingManager::instance->GetTotalBallCount(), 20);
  EXPECT_FALSE(set.StartBallCountUP());
  EXPECT_EQ(set.startBallCount, 20);
}

TEST(StartBallTest, UpgradedBallWaitsInPlaceAndGrowsFromTheResetRadius) {
  StageWorld w;
  auto& set = *StartBallSet::instance;
  Transform& sixth = *set.transform().GetChild(5);
  const Vector3 home = sixth.position();
  ASSERT_TRUE(set.StartBallCountUP());
  auto* state = sixth.gameObject().GetComponent<BallState>();
  EXPECT_TRUE(sixth.gameObject().activeSelf());
  EXPECT_TRUE(state->myRb->isKinematic());
  EXPECT_EQ(sixth.position(), home);
  EXPECT_NEAR(state->myCol->radius(), 0.025f, 1e-6f);
  // Frames last 1/60 s, so 24 of them give the growth from 0.025 to 0.06 time to finish.
  w.engine.Step(24);  // 0.4 s
  EXPECT_NEAR(state->myCol->radius(), 0.06f, 1e-5f);
}

TEST(StartBallTest, ReleaseAndResetPutTheBallsBack) {
  StageWorld w;
  auto& set = *StartBallSet::instance;
  set.StartBall();
  Transform& first = *set.transform().GetChild(0);
  const Vector3 home = first.position();
  EXPECT_FALSE(first.gameObject().GetComponent<Rigidbody>()->isKinematic());
  // Child 10 is the eleventh ball, past the five shown on a fresh install.
  EXPECT_FALSE(set.transform().GetChild(10)->gameObject().GetComponent<Rigidbody>()->isKinematic())
      << "hidden balls are released too";
  w.engine.Step(60);
  EXPECT_NE(first.position(), home) << "physics took over";
  // The reset has to undo the release in full: position, kinematic state and the number of balls
  // shown.
  CustomEventManager::instance->ResetStageEvent.Invoke();
  EXPECT_EQ(first.position(), home);
  EXPECT_TRUE(first.gameObject().GetComponent<Rigidbody>()->isKinematic());
  EXPECT_EQ(ShownStartBalls(), 5);
}

TEST(SpeedZoneTest, PusherAndStopperSweepsScaleVelocities) {
  StageWorld w;
  // Without gravity the sweeps alone change a velocity, so the expected values are exact products.
  Physics::SetGravity({0, 0, 0});
  auto makeBall = [](Vector3 pos, Vector3 vel) {
    auto& b = CreateGameObject("probe");
    b.SetLayer(9);
    b.transform().SetPosition(pos);
    auto& rb = b.AddComponent<Rigidbody>();
    b.AddComponent<SphereCollider>().SetRadius(0.3f);
    rb.SetVelocity(vel);
    return &rb;
  };
  struct Case {
    const char* zone;
    Vector3 velocity;
    Vector3 afterOne;
    Vector3 afterTwo;
  };
  // A push multiplies by 1.1 on every sweep: 10, 11, 12.1. A stop multiplies by 0.9 until the ball
  // is slow enough: 6 becomes 5.4 and then stays, while 5.5 is still slowed once, to 4.95. The
  // sideways push and the backward stop leave the ball alone.
  const Case cases[] = {
      {"push", {0, 0, 10}, {0, 0, 11}, {0, 0, 12.1f}},
      {"push", {5, 0, 8}, {5, 0, 8}, {5, 0, 8}},
      {"stop", {0, 0, 6}, {0, 0, 5.4f}, {0, 0, 5.4f}},
      {"stop", {0, 0, 5.5f}, {0, 0, 4.95f}, {0, 0, 4.95f}},
      {"stop", {0, 0, -8}, {0, 0, -8}, {0, 0, -8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.velocity.z));
    // Far apart so the zones never see each other's balls; the ball is frozen between sweeps.
    const bool push = std::string(c.zone) == "push";
    auto& zone = CreateGameObject("zone");
    zone.transform().SetPosition({0, 1000, 0});
    Rigidbody* rb = makeBall(push ? Vector3(0, 998, -1.8f) : Vector3(0, 1000, 0), c.velocity);
    w.engine.Frame();  // the physics world picks the new ball up at its next step
    // Set again so that the first sweep starts from the exact velocity of the case, whatever the
    // frame before did to it.
    rb->SetVelocity(c.velocity);
    if (push) {
      zone.AddComponent<BallPusher>();
    } else {
      zone.AddComponent<BallStoper>();
    }
    // The first sweep runs at once; hold the ball still so only the sweeps change its velocity.
    auto hold = [&] { rb->transform().SetPosition(push ? Vector3(0, 998, -1.8f) : Vector3(0, 1000, 0)); };
    auto near = [](Vector3 a, Vector3 b) { return glm::length(a - b) < 1e-3f; };
    EXPECT_TRUE(near(rb->velocity(), c.afterOne)) << rb->velocity().z;
    // Six frames are 0.1 s and twelve are 0.2 s, enough for one more sweep of each zone.
    const int period = push ? 6 : 12;
    for (int f = 0; f < period; ++f) {
      hold();
      w.engine.Frame();
    }
    EXPECT_TRUE(near(rb->velocity(), c.afterTwo)) << rb->velocity().z;
    // Every case uses the same coordinates, so the zone and ball must be gone before the next case
    // begins.
    Destroy(zone);
    Destroy(rb->gameObject());
    w.engine.Frame();
  }
}
