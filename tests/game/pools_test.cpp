// The ball and shot pools with real balls on the real physics.
#include <gtest/gtest.h>

#include "engine/core/alloc_counter.hpp"
#include "tests/game/fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::StageWorld;

// The pool creates its 1000 balls before its 200 shots, so child index 999 is the last ball and
// 1000 the first shot. The loop tells them apart by the presence of a BallState.
TEST(PoolTest, CreationFillsBothQueuesWithHiddenChildrenInOrder) {
  StageWorld w;
  auto& pool = *BallPoolingManager::instance;
  EXPECT_EQ(pool.ballQueue.size(), 1000u);
  EXPECT_EQ(pool.bulletQueue.size(), 200u);
  ASSERT_EQ(pool.transform().childCount(), 1200);
  for (int i = 0; i < 1200; ++i) {
    GameObject& c = pool.transform().GetChild(i)->gameObject();
    EXPECT_FALSE(c.activeSelf());
    EXPECT_EQ(c.GetComponent<BallState>() != nullptr, i < 1000) << i;
  }
  // Queued balls are not counted. The fixture creates 20 starting balls, but with no stored
  // progress only five are in play.
  EXPECT_EQ(pool.GetTotalBallCount(), 5) << "the five starting balls";
  EXPECT_EQ(Application::targetFrameRate, 60);
  // The copies point at their own body and collider, not the template's.
  auto* first = pool.transform().GetChild(0)->gameObject().GetComponent<BallState>();
  EXPECT_EQ(&first->myRb->gameObject(), &first->gameObject());
}

TEST(PoolTest, EmptyQueueGivesNothingAndReturnsAlwaysCount) {
  StageWorld w;
  auto& pool = *BallPoolingManager::instance;
  std::vector<BallState*> out;
  // Each ball handed out adds one to the total, even while it is still hidden: 5 starting balls
  // plus 1000 gives 1005.
  for (int i = 0; i < 1000; ++i) out.push_back(pool.GetBall());
  EXPECT_EQ(pool.GetTotalBallCount(), 1005);
  EXPECT_EQ(pool.GetBall(), nullptr);
  EXPECT_EQ(pool.GetTotalBallCount(), 1005) << "an empty queue leaves the count";
  for (BallState* b : out) {
    b->gameObject().SetActive(true);
    pool.ReturnBall(*b);
  }
  EXPECT_EQ(pool.GetTotalBallCount(), 5);
  EXPECT_EQ(pool.ballQueue.size(), 1000u);

  // A starting ball is hidden but never queued.
  GameObject& start = StartBallSet::instance->transform().GetChild(0)->gameObject();
  // The count still drops, from 5 to 4, although the queue stays at 1000.
  pool.ReturnBall(*start.GetComponent<BallState>());
  EXPECT_FALSE(start.activeSelf());
  EXPECT_EQ(pool.ballQueue.size(), 1000u);
  EXPECT_EQ(pool.GetTotalBallCount(), 4);
}

TEST(PoolTest, LosingTheLastBallFailsOnlyBeforeTheGoal) {
  StageWorld w;
  auto& pool = *BallPoolingManager::instance;
  auto& ui = *UIManager::instance;
  auto& starts = StartBallSet::instance->transform();
  // Returns four of the five starting balls, leaving one in play, so the stage has not failed yet.
  // The fifth return below takes the count to 0.
  for (int i = 0; i < 4; ++i) pool.ReturnBall(*starts.GetChild(i)->gameObject().GetComponent<BallState>());
  EXPECT_EQ(ui.failShown, 0);
  pool.ReturnBall(*starts.GetChild(4)->gameObject().GetComponent<BallState>());
  EXPECT_EQ(ui.failShown, 1);

  // The reset brings all five starting balls back, so the second half starts from a full count.
  // failShown is a running tally, which is why "no second failure" is checked as a value still at
  // 1.
  CustomEventManager::instance->OnResetStage();
  EXPECT_EQ(pool.GetTotalBallCount(), 5);
  CannonController::instance->isGoal = true;
  for (int i = 0; i < 5; ++i) pool.ReturnBall(*starts.GetChild(i)->gameObject().GetComponent<BallState>());
  EXPECT_EQ(ui.failShown, 1) << "after the goal, losing the last ball is no failure";
}

TEST(PoolTest, ResetReturnsEveryShownPooledBall) {
  StageWorld w;
  auto& pool = *BallPoolingManager::instance;
  std::vector<BallState*> out;
  for (int i = 0; i < 7; ++i) {
    BallState* b = pool.GetBall();
    // Level 2 and a non-zero second vector give the reset something to undo; with zeros here, the
    // level and velocity checks at the end would prove little.
    b->SetBallStateValue({0, 0, 5.f + i}, {0, 0, 1}, 2);
    b->gameObject().SetActive(true);
    out.push_back(b);
  }
  w.engine.Step(3);  // their colliders grow
  EXPECT_EQ(pool.GetTotalBallCount(), 12);
  // Raises the event itself instead of calling OnResetStage, so the return of the seven balls is
  // the work of the event's listeners alone.
  CustomEventManager::instance->ResetStageEvent.Invoke();
  EXPECT_EQ(pool.GetTotalBallCount(), 5);
  EXPECT_EQ(pool.ballQueue.size(), 1000u);
  for (BallState* b : out) {
    EXPECT_FALSE(b->gameObject().activeSelf());
    EXPECT_EQ(b->GetCurrentLevel(), 0) << "the balls handed out come back at level 0";
    EXPECT_EQ(b->myCol->radius(), BallState::kResetRadius);
    EXPECT_EQ(b->myRb->velocity(), Vector3(0.f));
  }
}

// The radius climbs from 0.02 to 0.06 in eight steps of 0.005. The first step gives 0.025 on
// activation, and seven more give 0.025 + 7 * 0.005 = 0.06. One wait of 0.05 s is three engine
// steps at 60 per second.
TEST(BallStateTest, RadiusGrowsOverEightStepsAndLevelZeroKeepsTheLevel) {
  StageWorld w;
  BallState* b = BallPoolingManager::instance->GetBall();
  b->SetBallStateValue({0, 0, 10}, {0, 0, 0}, 3);
  // A level of 0 means "leave the level alone", so the 3 set just before must survive this call.
  b->SetBallStateValue({0, 0, 10}, {0, 0, 0}, 0);
  EXPECT_EQ(b->GetCurrentLevel(), 3);
  b->gameObject().SetActive(true);
  EXPECT_NEAR(b->myCol->radius(), 0.025f, 1e-6f) << "the first step runs at once";
  w.engine.Step(3 * 7);  // 0.35 s: seven more waits of 0.05 s
  EXPECT_NEAR(b->myCol->radius(), 0.06f, 1e-5f);
  // Thirty steps are another 0.5 s, time for ten more waits; growth that did not stop would show
  // clearly.
  w.engine.Step(30);
  EXPECT_NEAR(b->myCol->radius(), 0.06f, 1e-5f) << "eight steps only";
}

TEST(BallStateTest, HoleDropKeepsTheBallCountedForOneAndAHalfSeconds) {
  StageWorld w;
  auto& pool = *BallPoolingManager::instance;
  BallState* b = pool.GetBall();
  b->gameObject().SetActive(true);
  b->OffCollider();
  EXPECT_EQ(b->gameObject().layer(), 0);
  EXPECT_FALSE(b->myCol->enabled());
  // 1.5 s is 90 steps at 60 per second. After 89 the ball is still shown and counted (5 + 1 = 6),
  // and the 90th returns it.
  w.engine.Step(89);
  EXPECT_TRUE(b->gameObject().activeSelf());
  EXPECT_EQ(pool.GetTotalBallCount(), 6);
  w.engine.Step(1);
  EXPECT_FALSE(b->gameObject().activeSelf());
  EXPECT_EQ(pool.GetTotalBallCount(), 5);
  // The ball must go back on layer 9, not on the layer 0 that OffCollider gave it, because the
  // same object is handed out again later.
  EXPECT_EQ(b->gameObject().layer(), 9);
}

TEST(BulletTest, ShotComesBackAfterTwoSecondsOrAtOnceOnACastleBox) {
  StageWorld w;
  // The shot template already ignores gravity, but the castle box added below has a body of its
  // own and must stay level with the shot's path.
  Physics::SetGravity({0, 0, 0});
  auto& pool = *BallPoolingManager::instance;
  Bullet* shot = pool.GetBullet();
  EXPECT_EQ(pool.bulletQueue.size(), 199u);
  shot->transform().SetPosition({0, 50, 0});
  shot->gameObject().SetActive(true);
  // Two seconds are 120 steps, so the shot is still out after 119 and back after one more.
  w.engine.Step(119);
  EXPECT_TRUE(shot->gameObject().activeSelf());
  w.engine.Step(1);
  EXPECT_FALSE(shot->gameObject().activeSelf());
  EXPECT_EQ(pool.bulletQueue.size(), 200u);

  // A castle box on layer 11 in its way.
  auto& box = CreateGameObject("CastleBox");
  box.SetLayer(11);
  box.transform().SetPosition({0, 50, 3});
  box.AddComponent<BoxCollider>();
  box.AddComponent<Rigidbody>().mass = 5;
  shot = pool.GetBullet();
  shot->transform().SetPosition({0, 50, 0});
  shot->gameObject().SetActive(true);
  shot->myRb->SetVelocity({0, 0, 20});
  // Twenty steps at speed 20 cover about 6.7 units, enough to reach the box at z = 3. They are
  // also far fewer than the 120 of the timed return, so only the hit can have brought the shot
  // back.
  w.engine.Step(20);
  EXPECT_FALSE(shot->gameObject().activeSelf()) << "back at once on a box";
  EXPECT_EQ(pool.bulletQueue.size(), 200u);
}

TEST(PoolTest, HandingOutAndTakingBackAllocatesNothing) {
  StageWorld w;
  auto& pool = *BallPoolingManager::instance;
  auto cycle = [&] {
    // Each ball and shot is returned before the next is taken, so neither queue can run dry and
    // hand out null.
    for (int i = 0; i < 200; ++i) {
      BallState* b = pool.GetBall();
      b->SetBallStateValue({0, -2, 5}, {0, 0, 3}, 1);
      b->gameObject().SetActive(true);
      pool.ReturnBall(*b);
      Bullet* s = pool.GetBullet();
      s->gameObject().SetActive(true);
      pool.RetrunBullet(*s);
    }
    w.engine.Frame();
  };
  // A first cycle outside the scope lets buffers reach their working size; only the repeat has to
  // be free of allocations.
  cycle();
  AllocationScope scope;
  cycle();
  EXPECT_EQ(scope.count(), 0u);
}
