// Holes and jump areas acting on real balls, and a whole ending played twice without allocating.
#include <gtest/gtest.h>

#include "engine/core/alloc_counter.hpp"
#include "tests/track/targets_fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::TargetWorld;
namespace t = ballgate::testing;

TEST(HazardTest, HoleSwallowsABallReturnsItAfterADelayAndMovesTheCamera) {
  TargetWorld w;
  w.Build();
  FollowCam& cam = *FollowCam::instance;
  BallState& spare = w.BallAt(t::kCameraPos + Vector3(0, -2, 0));  // near the camera, further back
  BallState& ball = w.BallAt(t::kHolePos + Vector3(0, 0, -3));
  w.Settle();
  cam.SetTarget(ball.transform());

  const int live = w.pool().GetTotalBallCount();
  ball.transform().SetPosition(t::kHolePos);
  Bullet& shot = w.ShotAt(t::kHolePos + Vector3(0.6f, 0, 0));
  w.Settle();
  EXPECT_EQ(ball.gameObject().layer(), 0);
  EXPECT_FALSE(ball.myCol->enabled()) << "stops colliding at once";
  EXPECT_TRUE(ball.gameObject().activeSelf());
  EXPECT_EQ(w.pool().GetTotalBallCount(), live) << "still counted while it drops";
  EXPECT_TRUE(shot.gameObject().activeSelf()) << "a hole takes balls only";
  EXPECT_EQ(shot.gameObject().layer(), 0);
  EXPECT_EQ(cam.target, &spare.transform()) << "the camera follows the ball near it at once";

  w.engine.StepSeconds(1.4);
  EXPECT_TRUE(ball.gameObject().activeSelf());
  w.engine.StepSeconds(0.15);
  EXPECT_FALSE(ball.gameObject().activeSelf());
  EXPECT_EQ(w.pool().GetTotalBallCount(), live - 1);
  EXPECT_EQ(w.pool().ballQueue.size(), 999u) << "the spare is still out";
  EXPECT_EQ(ParticleManager::instance->ballEffect[0]->position(), t::kHolePos);

  EXPECT_EQ(cam.target, &spare.transform());
}

TEST(HazardTest, JumpAreaThrowsBallsUpAndTowardsTheCentreLine) {
  struct Case {
    float x;
    Vector3 force;
  };
  const Case cases[] = {{0.5f, {-50, 180, -20}}, {-1.f, {100, 180, -20}}, {2.f, {-200, 180, -20}}};
  TargetWorld w;
  w.Build();
  std::vector<BallState*> balls;
  for (const Case& c : cases) balls.push_back(&w.BallAt(t::kJumpPos + Vector3(c.x, 0, 0)));
  Bullet& shot = w.ShotAt(t::kJumpPos + Vector3(-2.5f, 0, 0));
  // The force acts over the step after the contact.
  for (int f = 0; f < 10 && balls[0]->myRb->velocity() == Vector3(0.f); ++f) w.engine.Frame();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].x);
    const Vector3 v = balls[i]->myRb->velocity();
    const Vector3 want = cases[i].force * (0.02f / balls[i]->myRb->mass);
    EXPECT_NEAR(v.x, want.x, 1e-4f);
    EXPECT_NEAR(v.y, want.y, 1e-4f);
    EXPECT_NEAR(v.z, want.z, 1e-4f);
  }
  EXPECT_EQ(shot.myRb->velocity(), Vector3(0.f)) << "a jump area throws balls only";
}

// Everything of an ending is made at creation: once warm, a castle ending (counted boxes, the
// break, gold-box hits, the opening and the burst) and a horde ending (waking, running, falling,
// and a ball lost in a hole) allocate nothing.
TEST(HazardTest, EndingsAllocateNothingOnceWarm) {
  TargetWorld w;
  w.Build();
  // Bullet keeps its pair and contact tables at the largest size so far: a crowd of balls in one
  // spot grows them past anything an ending needs, so what is left to count is the game's own.
  std::vector<BallState*> crowd;
  for (int i = 0; i < 64; ++i) crowd.push_back(&w.BallAt(t::kJumpPos + Vector3(0, 6, 0.01f * static_cast<float>(i))));
  w.Settle();
  for (BallState* b : crowd) w.pool().ReturnBall(*b);
  // Every runner shown once, as the largest horde would be.
  for (auto& e : w.horde().enemies) e->gameObject().SetActive(true);
  w.Settle();
  w.Reset();

  auto hordeEnding = [&] {
    BallState& ball = w.BallAt(t::kHolePos);
    w.PlayHordeEnding();
    EXPECT_FALSE(ball.gameObject().activeSelf());
  };
  w.PlayCastleEnding();
  w.Reset();  // stores the next castle: outside play
  hordeEnding();
  w.Reset();

  AllocationScope castle;
  w.PlayCastleEnding();
  EXPECT_EQ(castle.count(), 0u);
  EXPECT_TRUE(w.checker().isClear);
  w.Reset();
  AllocationScope horde;
  hordeEnding();
  EXPECT_EQ(horde.count(), 0u);
  EXPECT_EQ(w.horde().targetCnt, w.horde().targetNum);
}
