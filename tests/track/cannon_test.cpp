// The goal line, the cannon's two firing modes and the dragged aim point, on the real track.
#include <gtest/gtest.h>

#include "engine/core/alloc_counter.hpp"
#include "tests/track/fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::tracktest::ShowLog;
using ballgate::tracktest::TrackWorld;

namespace {

std::vector<std::uint64_t> Gaps(const std::vector<ShowLog::Entry>& shots) {
  std::vector<std::uint64_t> gaps;
  for (std::size_t i = 1; i < shots.size(); ++i) gaps.push_back(shots[i].frame - shots[i - 1].frame);
  return gaps;
}

}  // namespace

TEST(GoalLineTest, TheFirstBallLoadsEveryBallInPlayAndLaterBallsAddNothing) {
  TrackWorld w;
  // 32 balls a little apart, so they cross over several frames; with the 5 starting balls, 37 in play.
  for (int i = 0; i < 32; ++i) w.Launch({0, -1, TrackWorld::kEndZ - 0.2f - 0.05f * i}, {0, 0, 5});
  ASSERT_EQ(w.pool().GetTotalBallCount(), 37);
  w.engine.Step(2);
  CannonController& cannon = w.cannon();
  EXPECT_TRUE(cannon.GoalCheck());
  EXPECT_EQ(cannon.GetBallCount(), 37);
  EXPECT_FALSE(cannon.IsEnemy());
  EXPECT_FALSE(w.cam().isFollow) << "the camera turned to the cannon end";
  w.engine.Step(30);
  EXPECT_EQ(cannon.GetBallCount(), 37) << "balls that cross later add nothing";
  EXPECT_EQ(w.pool().GetTotalBallCount(), 5) << "every crossing ball went back to the pool";
  EXPECT_EQ(w.pool().ballQueue.size(), 1000u);
  EXPECT_EQ(UIManager::instance->failShown, 0);

  // Anything that is not a ball is ignored.
  auto& crate = CreateGameObject("Crate");
  crate.AddComponent<Rigidbody>();
  crate.AddComponent<SphereCollider>();
  crate.transform().SetPosition({0, -1, TrackWorld::kEndZ});
  CustomEventManager::instance->ResetStageEvent.Invoke();
  w.engine.Step(3);
  EXPECT_FALSE(w.cannon().GoalCheck());
}

TEST(CannonTest, NormalFiringShootsEveryShotATenthApartThenShowsTheEnding) {
  TrackWorld w;
  CannonController& cannon = w.cannon();
  Transform& aim = *cannon.targetPoint;
  w.LoadCannon(12);
  ASSERT_EQ(cannon.GetBallCount(), 12);
  w.engine.Step(30);
  w.Tap(TrackWorld::kOpenPoint);  // during the 1 s turn: not yet
  EXPECT_FALSE(cannon.isTouch);
  w.engine.Step(32);
  const Vector3 toAim = glm::normalize(aim.position() - TrackWorld::kCannonPos);
  EXPECT_NEAR(glm::dot(cannon.transform().forward(), toAim), 1.f, 1e-4f) << "turned to the aim point";

  const std::size_t logFrom = w.log.entries.size();
  w.Tap(TrackWorld::kOpenPoint);
  EXPECT_TRUE(cannon.isTouch);
  EXPECT_TRUE(cannon.targetDrag->enabled());
  EXPECT_FALSE(cannon.transform().parent()->GetChild(1)->gameObject().activeSelf()) << "the tap hint hides";
  EXPECT_TRUE(cannon.cannonEffect->isEmitting());
  w.engine.Step(2);
  auto shots = w.log.Of(true, logFrom);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].position, TrackWorld::kCannonPos);
  EXPECT_EQ(shots[0].object->transform().localScale(), Vector3(3, 3, 3));
  const Vector3 d = glm::normalize(aim.position() + Vector3(0, 0.1f, 0) - TrackWorld::kCannonPos);
  Vector3 v = shots[0].object->GetComponent<Rigidbody>()->velocity();
  EXPECT_NEAR(glm::dot(glm::normalize(v), d), 1.f, 1e-5f) << "towards the aim point, a little above it";
  EXPECT_NEAR(glm::length(v), 1500.f * 0.02f, 1e-3f) << "a continuous force over one step";

  w.engine.Step(80);
  shots = w.log.Of(true, logFrom);
  ASSERT_EQ(shots.size(), 12u);
  EXPECT_EQ(Gaps(shots), std::vector<std::uint64_t>(11, 6)) << "0.1 s apart";
  EXPECT_EQ(cannon.GetBallCount(), 0);
  EXPECT_EQ(UIManager::instance->endingShown, 1);
  EXPECT_FALSE(cannon.targetDrag->enabled());
  EXPECT_FALSE(cannon.cannonEffect->isEmitting());
  EXPECT_FLOAT_EQ(cannon.cannonBody->localScale().z, 1.f) << "every recoil pulse returns to rest";
  w.Tap(TrackWorld::kOpenPoint);
  w.engine.Step(10);
  EXPECT_EQ(w.log.Of(true, logFrom).size(), 12u) << "a later tap fires nothing";
}

TEST(CannonTest, FastModeFiresAtMostFiftyShotsIntoTheGoldBox) {
  struct Case {
    int loaded;      // the switch comes during the first shot's wait
    int gems;        // shots left at the switch + 200
    int fastShots;
    float perShot;   // what each fast shot takes off the counter
  };
  const Case cases[] = {{121, 321, 50, 2.4f}, {21, 221, 20, 1.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loaded);
    TrackWorld w;
    CannonController& cannon = w.cannon();
    w.LoadAndFire(c.loaded);
    const std::size_t logFrom = w.log.entries.size() - 1;  // the first, normal shot
    cannon.OnFast();
    EXPECT_EQ(GameManager::instance->GetStageGem(), c.gems);
    w.engine.Step(1);
    const Vector3 aim = cannon.targetPoint->position();
    EXPECT_FLOAT_EQ(aim.x, 0.f);
    EXPECT_FLOAT_EQ(aim.y, 2.f);
    w.engine.Step(200);
    auto shots = w.log.Of(true, logFrom);
    ASSERT_EQ(static_cast<int>(shots.size()), 1 + c.fastShots);
    auto gaps = Gaps(shots);
    EXPECT_EQ(gaps.front(), 6u) << "the normal shot's wait runs out first";
    EXPECT_EQ(std::vector<std::uint64_t>(gaps.begin() + 1, gaps.end()),
              std::vector<std::uint64_t>(static_cast<std::size_t>(c.fastShots - 1), 3))
        << "0.04 s apart, three frames at 60 fps";
    EXPECT_NEAR(cannon.textValue, c.perShot, 1e-5f);
    EXPECT_NEAR(1.f + cannon.textValue * static_cast<float>(c.fastShots), static_cast<float>(c.loaded), 1e-3f)
        << "the counter still runs down by the full count";
    EXPECT_EQ(cannon.ballCntTemp, c.fastShots) << "handed to the gem burst";
    EXPECT_EQ(UIManager::instance->endingShown, 1) << "the gold box opens: the stage-clear screen";
    EXPECT_FALSE(cannon.targetDrag->enabled());
    EXPECT_FALSE(cannon.cannonEffect->isEmitting());
  }
}

TEST(CannonTest, FastModeSwitchedOnDuringTheLastShotsWaitStillEndsTheStage) {
  TrackWorld w;
  CannonController& cannon = w.cannon();
  const std::size_t logFrom = w.log.entries.size();
  w.LoadAndFire(6);
  w.engine.Step(30);
  ASSERT_EQ(w.log.Of(true, logFrom).size(), 6u);
  ASSERT_EQ(cannon.GetBallCount(), 1) << "the last shot's wait is pending";
  cannon.OnFast();  // a box falls into the checker now
  EXPECT_EQ(GameManager::instance->GetStageGem(), 201);
  w.engine.Step(10);
  EXPECT_EQ(w.log.Of(true, logFrom).size(), 6u) << "no shot left to fire";
  EXPECT_EQ(cannon.ballCntTemp, 0);
  EXPECT_EQ(UIManager::instance->endingShown, 1) << "the gold box still opens and the stage clears";
  EXPECT_FALSE(cannon.targetDrag->enabled());
  EXPECT_FALSE(cannon.cannonEffect->isEmitting());
  w.engine.Step(60);
  const Vector3 cam = w.cam().transform().position();
  EXPECT_NEAR(cam.y, 6.5f, 1e-4f) << "the gold-box framing";
  EXPECT_NEAR(cam.z, TrackWorld::kEndZ - 7.5f, 1e-4f);
}

TEST(CannonTest, EnemyStagesFlattenNormalShotsButNotFastOnes) {
  for (bool enemyStage : {false, true}) {
    SCOPED_TRACE(enemyStage);
    TrackWorld w(enemyStage);
    CannonController& cannon = w.cannon();
    const std::size_t logFrom = w.log.entries.size();
    w.LoadAndFire(8);
    EXPECT_EQ(cannon.IsEnemy(), enemyStage);
    EXPECT_FLOAT_EQ(cannon.targetPoint->localPosition().y, enemyStage ? 0.f : TrackWorld::kAimStart.y);
    w.engine.Step(2);
    Vector3 normal = w.log.Of(true, logFrom).at(0).object->GetComponent<Rigidbody>()->velocity();
    EXPECT_GT(normal.z, 0.f);
    if (enemyStage) {
      EXPECT_EQ(normal.y, 0.f) << "no vertical force";
      EXPECT_LT(glm::length(normal), 1500.f * 0.02f) << "not normalised again";
    } else {
      EXPECT_GT(normal.y, 0.f);
    }
    cannon.OnFast();
    w.engine.Step(9);  // the normal wait ends, two fast shots, and a step for the last one
    auto shots = w.log.Of(true, logFrom);
    ASSERT_GE(shots.size(), 2u);
    Vector3 fast = shots.back().object->GetComponent<Rigidbody>()->velocity();
    EXPECT_GT(fast.y, 0.f) << "fast shots rise to the gold box";
    EXPECT_NEAR(glm::length(fast), 1500.f * 0.02f, 1e-3f);
  }
}

TEST(AimPointTest, DragsAreStepLimitedClampedAndLockOntoTheGoldBox) {
  TrackWorld w;
  CannonController& cannon = w.cannon();
  Transform& aim = *cannon.targetPoint;
  AimPointDrag& drag = *cannon.targetDrag;
  const Vector3 start = aim.position();
  w.LoadCannon(200);  // still firing through all of the dragging below
  w.engine.Step(62);
  input::Press(TrackWorld::kOpenPoint);  // the first tap fires and enables the drag
  w.engine.Frame();
  ASSERT_TRUE(drag.enabled());
  EXPECT_FLOAT_EQ(drag.gain, 0.02f);

  // 1000 px right is 20 units pending; a frame moves at most one unit, and x stops at 3.
  Vector2 finger = TrackWorld::kOpenPoint;
  finger.x += 1000;
  input::Move(finger);
  w.engine.Frame();
  EXPECT_FLOAT_EQ(aim.position().x, start.x + 1.f);
  EXPECT_FLOAT_EQ(aim.position().z, start.z) << "the depth never changes";
  w.engine.Step(30);
  EXPECT_FLOAT_EQ(aim.position().x, 3.f);
  finger.y -= 1000;
  input::Move(finger);
  w.engine.Step(30);
  EXPECT_FLOAT_EQ(aim.position().y, -1.2f);
  finger.y += 5000;
  input::Move(finger);
  w.engine.Step(30);
  EXPECT_FLOAT_EQ(aim.position().y, 6.f);

  cannon.OnFast();
  w.engine.Frame();
  EXPECT_EQ(aim.position(), Vector3(0, 2, start.z));
  finger.x -= 300;
  input::Move(finger);
  w.engine.Step(5);
  EXPECT_EQ(aim.position(), Vector3(0, 2, start.z)) << "drags, even one still settling, no longer move it";
  input::Release(finger);
  w.engine.Step(200);
  ASSERT_EQ(UIManager::instance->endingShown, 1);

  // The reset: facing ahead, the aim point back at its start; the next enable restores the axes.
  CustomEventManager::instance->ResetStageEvent.Invoke();
  EXPECT_EQ(aim.position(), start);
  EXPECT_NEAR(tracktest::DegreesBetween(cannon.transform().rotation(), QuaternionIdentity()), 0.f, 1e-3f);
  EXPECT_TRUE(cannon.transform().parent()->GetChild(1)->gameObject().activeSelf());
  drag.SetEnabled(true);
  EXPECT_EQ(drag.axisA, Vector3(1, 0, 0));
  EXPECT_EQ(drag.axisB, Vector3(0, 1, 0));
}

// A castle already at its break count when the first ball arrives: fast mode starts before the
// first tap, and the tap that fires must not give the drags back.
TEST(AimPointTest, FastModeBeforeTheFirstTapKeepsTheAimOnTheGoldBox) {
  TrackWorld w;
  CannonController& cannon = w.cannon();
  Transform& aim = *cannon.targetPoint;
  const float depth = aim.position().z;
  w.LoadCannon(80);
  cannon.OnFast();
  w.engine.Step(62);
  input::Press(TrackWorld::kOpenPoint);  // the first tap fires and enables the drag
  w.engine.Frame();
  ASSERT_TRUE(cannon.isTouch);
  EXPECT_EQ(aim.position(), Vector3(0, 2, depth));
  Vector2 finger = TrackWorld::kOpenPoint;
  for (int f = 0; f < 20; ++f) {
    finger += Vector2(25, -15);
    input::Move(finger);
    w.engine.Frame();
    ASSERT_EQ(aim.position(), Vector3(0, 2, depth)) << "frame " << f << ": drags no longer move it";
  }
  input::Release(finger);
  w.engine.Step(150);
  EXPECT_EQ(UIManager::instance->endingShown, 1) << "the gold-box finish";
}

TEST(CannonTest, TheNextStageLoadsAndFiresAfresh) {
  TrackWorld w;
  CannonController& cannon = w.cannon();
  w.LoadAndFire(6);
  w.engine.Step(60);
  ASSERT_EQ(UIManager::instance->endingShown, 1);
  CustomEventManager::instance->ResetStageEvent.Invoke();
  EXPECT_FALSE(cannon.GoalCheck() || cannon.isTouch || cannon.isFast);
  EXPECT_EQ(cannon.GetBallCount(), 0);

  const std::size_t logFrom = w.log.entries.size();
  w.LoadAndFire(9);
  EXPECT_EQ(cannon.GetBallCount(), 9) << "the goal line fired again";
  EXPECT_TRUE(cannon.cannonEffect->isEmitting()) << "the firing effect plays again";
  w.engine.Step(60);
  EXPECT_EQ(w.log.Of(true, logFrom).size(), 9u);
  EXPECT_EQ(UIManager::instance->endingShown, 2);
}

TEST(TrackAllocationTest, GatesAndTheCannonAllocateNothingOnceWarm) {
  TrackWorld w;
  using State = WallState::State;
  Transform* groups[] = {&w.Group(80), &w.Group(84), &w.Group(88)};
  w.Gate(*groups[0], State::plus, 12, {0, -2, 0}, 0, {3, 3, 0.4f});
  w.Gate(*groups[1], State::multiply, 3, {0, -2, 0}, 0, {3, 3, 0.4f});
  w.Gate(*groups[2], State::minus, 4, {0, -2, 0}, 0, {3, 3, 0.4f});
  // One stage: a ball through +12, X3 and -4 into the goal, then the cannon fires.
  auto stage = [&](int fireFrames) {
    w.Launch({0, -2, 79.9f}, {0, 0, 8});
    w.engine.Step(140);
    w.engine.Step(62);
    w.Tap(TrackWorld::kOpenPoint);
    w.engine.Step(fireFrames);
  };
  auto reset = [&] {
    // As a clear does: the ending screen closes (stopping its sequences), then the reset.
    UIManager::instance->OffEndingSet();
    CustomEventManager::instance->ResetStageEvent.Invoke();
    for (Transform* g : groups) {
      auto& wall = g->GetChild(0)->gameObject();
      wall.GetComponent<WallState>()->ResetWall();
      wall.SetActive(true);
    }
    w.engine.Step(2);
  };
  // Two stages warm the pools of routines, tweens and physics pairs. (The physics keeps the
  // broadphase pair of every ball parked hidden in the goal trigger, so its pair table doubles
  // now and then as the pool cycles; after two stages it has room for a third.)
  for (int i = 0; i < 2; ++i) {
    stage(400);
    reset();
  }
  ASSERT_EQ(UIManager::instance->endingShown, 2);

  const std::size_t logFrom = w.log.entries.size();
  AllocationScope scope;
  stage(60);
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_GE(w.log.Of(false, logFrom).size(), 30u) << "spawned and copied";
  EXPECT_GE(w.log.Of(true, logFrom).size(), 10u) << "fired";
}
