// The follow camera on the real track: following, the ramp, choosing a new ball, the two framings
// and the reset.
#include <gtest/gtest.h>

#include "tests/track/fixture.hpp"
#include "track/hazards.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::tracktest::TrackWorld;

namespace {

Transform& Marker(Vector3 p) {
  auto& m = CreateGameObject("Marker");
  m.transform().SetPosition(p);
  return m.transform();
}

float AngleTo(const Transform& t, Vector3 euler) { return tracktest::DegreesBetween(t.rotation(), Euler(euler)); }

// Counts physics steps.
class StepCounter : public Behaviour {
 public:
  int steps = 0;
  void FixedUpdate() override { ++steps; }
};

}  // namespace

TEST(FollowCamTest, FollowsOnTheCentreLineOnlyInHeightAndDepth) {
  TrackWorld w;
  FollowCam& cam = w.cam();
  Transform& ball = Marker({1.5f, -2.f, 20.f});
  cam.SetTarget(ball);
  w.engine.Step(40);  // the ramp is over: 0.08 of the remaining way per physics step

  cam.transform().SetPosition({2.f, 0.f, 0.f});
  auto& counter = CreateGameObject("Steps").AddComponent<StepCounter>();
  w.engine.Step(10);
  const float keep = std::pow(1.f - 0.08f, static_cast<float>(counter.steps));
  Vector3 p = cam.transform().position();
  EXPECT_NEAR(p.x, 2.f * keep, 1e-4f) << "the target's X is ignored: towards offSet X";
  EXPECT_NEAR(p.z, 17.5f - 17.5f * keep, 1e-3f);

  w.engine.Step(600);
  p = cam.transform().position();
  EXPECT_NEAR(p.x, 0.f, 1e-4f);
  EXPECT_NEAR(p.y, -2.f + 1.6f, 1e-3f);
  EXPECT_NEAR(p.z, 20.f - 2.5f, 1e-3f);
  EXPECT_NEAR(AngleTo(cam.transform(), {22, 0, 0}), 0.f, 1e-3f) << "the rotation is not touched";
}

TEST(FollowCamTest, ANewTargetRampsTheFactorAndTheSameTargetChangesNothing) {
  TrackWorld w;
  FollowCam& cam = w.cam();
  Transform& a = Marker({0, -2, 5});
  Transform& b = Marker({0, -2, 6});
  cam.SetTarget(a);
  EXPECT_FLOAT_EQ(cam.lerpTime, 0.051f) << "the first step of the ramp at once";
  w.engine.Step(10);
  EXPECT_NEAR(cam.lerpTime, 0.061f, 1e-6f) << "+0.001 a frame";
  w.engine.Step(30);
  EXPECT_NEAR(cam.lerpTime, 0.08f, 1e-6f) << "up to 0.08 over 30 frames";

  cam.SetTarget(a);
  EXPECT_NEAR(cam.lerpTime, 0.08f, 1e-6f) << "the current target starts no ramp";

  // A second change while a ramp runs restarts the factor and both ramps keep adding.
  cam.SetTarget(b);
  w.engine.Step(10);
  cam.SetTarget(a);
  EXPECT_FLOAT_EQ(cam.lerpTime, 0.051f);
  w.engine.Step(40);
  EXPECT_NEAR(cam.lerpTime, 0.05f + 0.030f + 0.019f, 1e-5f);
  CustomEventManager::instance->ResetStageEvent.Invoke();
  w.engine.Step(10);
  EXPECT_FLOAT_EQ(cam.lerpTime, 0.08f) << "until the next reset";
}

TEST(FollowCamTest, NewTargetTakesTheRearmostBallNearTheCamera) {
  TrackWorld w;
  FollowCam& cam = w.cam();
  Transform& old = Marker({0, -2, 30});
  cam.SetTarget(old);
  w.engine.Step(300);
  const Vector3 c = cam.transform().position();

  // Nothing within 8 units on every axis: the target stays, even if it has just gone.
  w.Launch(c + Vector3(0, 0, 9), {0, 0, 0});
  w.Launch(c + Vector3(8.5f, 0, 0), {0, 0, 0});
  w.engine.Step(2);
  cam.NewTarget();
  EXPECT_EQ(cam.target.get(), &old);

  BallState& first = w.Launch(c + Vector3(1, 0, -3), {0, 0, 0});
  w.Launch(c + Vector3(-1, 0, -3), {0, 0, 0});  // the same depth, later in the query
  w.Launch(c + Vector3(0, 0, 4), {0, 0, 0});
  w.engine.Step(2);
  cam.NewTarget();
  EXPECT_EQ(cam.target.get(), &first.transform());
}

// Whenever the followed ball leaves play the camera takes another ball in play, near or further
// down the track; with none left it holds where it is instead of trailing the lost ball.
TEST(FollowCamTest, TheFollowedBallLeavingPlayHandsTheCameraAnotherBall) {
  enum class Leaves { Swallowed, Dropped, Returned };
  struct Case {
    const char* what;
    Leaves how;
    std::vector<Vector3> others;  // more balls, rolling with the followed one (or standing)
    bool another;                 // a ball is left to follow
  };
  const Case cases[] = {
      {"swallowed by a minus gate with its crowd behind", Leaves::Swallowed, {{1.5f, -2, 14}, {-1.5f, -2, 13}}, true},
      {"swallowed, the others far ahead", Leaves::Swallowed, {{0, -2, 60}}, true},
      {"dropped into a hole with nobody near", Leaves::Dropped, {}, false},
      {"dropped into a hole, one ball far behind", Leaves::Dropped, {{1.5f, -2, -6}}, true},
      {"returned to the pool", Leaves::Returned, {{1.5f, -2, 14}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrackWorld w;
    FollowCam& cam = w.cam();
    StartBallSet::instance->gameObject().SetActive(false);  // only the balls below are in play
    Transform& gates = w.Group(20);
    w.Gate(gates, WallState::State::minus, 5, {0, -2, 0});
    auto& hole = CreateGameObject("Hole");
    hole.transform().SetPosition({0, -2, 40});
    hole.AddComponent<BoxCollider>().SetTrigger(true);
    hole.AddComponent<Hole>();

    const float startZ = c.how == Leaves::Dropped ? 35.f : 16.f;
    BallState& followed = w.Launch({0, -2, startZ}, {0, 0, 4});
    std::vector<BallState*> others;
    for (Vector3 p : c.others) others.push_back(&w.Launch(p, p.z > 50 || p.z < 0 ? Vector3(0.f) : Vector3(0, 0, 4)));
    cam.SetTarget(followed.transform());
    w.engine.Step(30);
    ASSERT_EQ(cam.target.get(), &followed.transform());
    if (c.how == Leaves::Returned) w.pool().ReturnBall(followed);
    w.engine.Step(60);  // into the gate or the hole
    ASSERT_TRUE(c.how != Leaves::Swallowed || !followed.gameObject().activeSelf()) << "swallowed";
    ASSERT_TRUE(c.how != Leaves::Dropped || followed.gameObject().layer() == 0) << "dropping";

    EXPECT_NE(cam.target.get(), &followed.transform()) << "the lost ball is not followed";
    if (c.another) {
      const bool live = std::any_of(others.begin(), others.end(), [&](BallState* b) { return cam.target.get() == &b->transform(); });
      EXPECT_TRUE(live) << "another ball in play";
    } else {
      // The lost ball falls on; the camera stays where it was.
      followed.myRb->SetVelocity({0, -8, 2});
      const Vector3 at = cam.transform().position();
      w.engine.Step(60);
      EXPECT_LT(glm::distance(cam.transform().position(), at), 1e-4f) << "holds instead of diving after it";
    }
  }
}

TEST(FollowCamTest, EndingAndGoldBoxFramingsThenTheResetSnapsBackBehindTheFirstTarget) {
  TrackWorld w;
  FollowCam& cam = w.cam();
  Transform& camT = cam.transform();
  Transform& ball = Marker({0, -2, 40});
  w.rotator().rotateDrag->SetEnabled(true);  // as after the first touch
  cam.SetTarget(ball);
  w.engine.Step(60);

  cam.EndingCam();
  EXPECT_FALSE(cam.isFollow);
  EXPECT_EQ(cam.target.get(), cam.endingTarget.get());
  EXPECT_FALSE(camT.GetChild(0)->gameObject().activeSelf());
  EXPECT_FALSE(camT.GetChild(1)->gameObject().activeSelf());
  EXPECT_FALSE(w.rotator().rotateDrag->enabled()) << "the cylinder can no longer be turned";
  ball.SetPosition({0, -2, 80});
  w.engine.Step(60);  // 0.95 s
  EXPECT_NEAR(glm::distance(camT.position(), Vector3(0, 2.5f, TrackWorld::kEndZ - 2.5f)), 0.f, 1e-4f);
  EXPECT_NEAR(AngleTo(camT, {10, 0, 0}), 0.f, 1e-3f);

  cam.GoldBoxCam();
  w.engine.Step(50);  // 0.8 s
  EXPECT_NEAR(glm::distance(camT.position(), Vector3(0, 6.5f, TrackWorld::kEndZ - 7.5f)), 0.f, 1e-4f);
  EXPECT_NEAR(AngleTo(camT, {10, 0, 0}), 0.f, 1e-3f) << "the rotation stays";

  CustomEventManager::instance->ResetStageEvent.Invoke();
  EXPECT_TRUE(cam.isFollow);
  EXPECT_EQ(cam.target.get(), &w.startBall(0));
  EXPECT_FLOAT_EQ(cam.lerpTime, 1.f);
  EXPECT_TRUE(camT.GetChild(0)->gameObject().activeSelf());
  EXPECT_TRUE(camT.GetChild(1)->gameObject().activeSelf());
  w.engine.Step(2);
  const Vector3 first = w.startBall(0).position();
  EXPECT_LT(glm::distance(camT.position(), Vector3(0, first.y, first.z) + cam.offSet), 1e-5f)
      << "right behind the first target after one step";
  w.engine.Step(6);  // 0.1 s
  EXPECT_FLOAT_EQ(cam.lerpTime, 0.08f);
  EXPECT_NEAR(AngleTo(camT, {22, 0, 0}), 0.f, 1e-3f);
}

TEST(FollowCamTest, NeverRisesAboveItsCeilingWhileFollowing) {
  TrackWorld w;
  FollowCam& cam = w.cam();
  cam.followCeiling = 1.f;
  Transform& ball = Marker({0, 2.f, 20.f});  // thrown high by a jump
  cam.SetTarget(ball);
  w.engine.Step(300);
  EXPECT_NEAR(cam.transform().position().y, 1.f, 1e-4f) << "under the tube's roof";
  EXPECT_NEAR(cam.transform().position().z, 17.5f, 1e-3f) << "still following along the track";
  ball.SetPosition({0, -2.f, 20.f});
  w.engine.Step(300);
  EXPECT_NEAR(cam.transform().position().y, -0.4f, 1e-3f) << "below it the follow is as before";
}
