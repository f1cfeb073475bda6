// The horde of runners on a small real ending scene.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/track/targets_fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::TargetWorld;
namespace t = ballgate::testing;

namespace {
// Life is read from the collider, not from whether the runner is shown: the tests check activeSelf
// separately.
bool Alive(const Enemy& e) { return e.myBox->enabled(); }
}  // namespace

TEST(HordeTest, WakesThirtyToThirtyNineOfFortyInChildOrder) {
  TargetWorld w;
  w.Build();
  EnemyManager& horde = w.horde();
  ASSERT_EQ(horde.enemies.size(), 40u) << "the last two children are not runners";
  std::set<int> woken;
  for (int round = 0; round < 30; ++round) {
    horde.OnEnemy();
    const int n = horde.targetNum;
    ASSERT_GE(n, 30);
    ASSERT_LE(n, 39);
    woken.insert(n);
    for (int i = 0; i < 40; ++i) {
      // The waking order is a strict prefix: with n at 33, runners 0 to 32 are shown and 33 to 39
      // stay hidden.
      Enemy& e = w.Runner(i);
      EXPECT_EQ(e.gameObject().activeSelf(), i < n) << i;
      if (i < n) {
        EXPECT_TRUE(Alive(e));
        EXPECT_EQ(e.mySkin->material, w.alive);
      }
    }
    w.Reset();
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(w.Runner(i).gameObject().activeSelf());
  }
  // Thirty rounds draw from ten possible counts, so a count drawn once and then kept would leave a
  // single entry in the set.
  EXPECT_GT(woken.size(), 1u) << "a fresh random number each stage";
}

TEST(HordeTest, RunnersRunIntoTheFallZoneAndCountWithoutGems) {
  TargetWorld w;
  w.Build();
  EnemyManager& horde = w.horde();
  w.cannon().ballCount = 0;  // out of shots: the last fall brings nothing
  horde.OnEnemy();
  const int n = horde.targetNum;
  std::vector<float> z0;
  // Start depths are taken for all forty before OnMove, so the sleeping runners can be checked for
  // not moving at all. The horde runs towards smaller z, which makes the distance below positive.
  for (int i = 0; i < 40; ++i) z0.push_back(w.Runner(i).transform().localPosition().z);
  horde.OnMove();
  w.engine.StepSeconds(0.5);
  for (int i = 0; i < 40; ++i) {
    const float run = z0[static_cast<std::size_t>(i)] - w.Runner(i).transform().localPosition().z;
    // In half a second the slowest loop covers 0.5 / 0.2 = 2.5 units and the fastest 0.5 / 0.15 =
    // 3.3; the bounds leave a little room on both sides.
    if (i < n) {
      // One unit per loop of 0.15 to 0.2 s: 5 to 6.7 units a second.
      EXPECT_GT(run, 2.3f) << i;
      EXPECT_LT(run, 3.4f) << i;
    } else {
      EXPECT_EQ(run, 0.f) << i;
    }
  }

  // This makes 3 s of running. The back row starts at z 26 and touches the zone at about 14.8 (its
  // front edge at 14.5 plus half a runner box), so even at 5 units a second it needs only 11.2 / 5
  // = 2.24 s.
  w.engine.StepSeconds(2.5);
  EXPECT_EQ(horde.targetCnt, n);
  std::vector<float> fallen;
  for (int i = 0; i < n; ++i) {
    Enemy& e = w.Runner(i);
    EXPECT_FALSE(Alive(e)) << i;
    EXPECT_EQ(e.mySkin->material, w.dead);
    EXPECT_TRUE(e.myAnim->IsInState("Fall"));
    EXPECT_FALSE(e.runTw.IsActive());
    fallen.push_back(e.transform().localPosition().z);
  }
  // The depths must match exactly after more time: a fall has to end the run tween, or the runner
  // would slide on while falling.
  w.engine.StepSeconds(0.3);
  for (int i = 0; i < n; ++i) EXPECT_EQ(w.Runner(i).transform().localPosition().z, fallen[static_cast<std::size_t>(i)]);
  EXPECT_EQ(w.gems().GetStageGem(), 0);
  EXPECT_FALSE(w.goldBox().gameObject().activeSelf());
  EXPECT_FALSE(w.cannon().isFast);

  w.Reset();
  EXPECT_EQ(horde.targetCnt, 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_FALSE(w.Runner(i).gameObject().activeSelf());
    EXPECT_EQ(w.Runner(i).transform().localPosition(), horde.startPos[static_cast<std::size_t>(i)]);
  }
  // The next enemy stage wakes them alive again.
  horde.OnEnemy();
  EXPECT_TRUE(Alive(w.Runner(0)));
  EXPECT_TRUE(w.Runner(0).myAnim->IsInState("Run"));
  EXPECT_EQ(w.Runner(0).mySkin->material, w.alive);
}

TEST(HordeTest, ShootingTheLastRunnerSwitchesToFastModeAndDeadRunnersLetShotsThrough) {
  TargetWorld w;
  w.Build();
  EnemyManager& horde = w.horde();
  w.cannon().ballCount = 20;
  horde.OnEnemy();
  const int n = horde.targetNum;
  // All but the last are put straight into the fall zone instead of being run there, so the last
  // one stays standing at its start for the shot. Only z changes in effect, as the runners already
  // stand at height 0.
  for (int i = 0; i < n - 1; ++i) {
    Transform& tr = w.Runner(i).transform();
    tr.SetPosition({tr.position().x, 0.f, t::kFallZoneZ});
  }
  w.Settle();
  EXPECT_EQ(horde.targetCnt, n - 1);
  EXPECT_EQ(w.gems().GetStageGem(), 0);
  EXPECT_FALSE(w.cannon().isFast);

  Enemy& last = w.Runner(n - 1);
  // The runner's box is centred 0.8 above its feet, so the shot appears in the middle of it.
  const Vector3 at = last.transform().position() + Vector3(0, 0.8f, 0);
  Bullet& shot = w.ShotAt(at);
  w.Settle();
  EXPECT_FALSE(shot.gameObject().activeSelf()) << "back in the pool";
  ParticleManager& fx = *ParticleManager::instance;
  // The counter has already moved past the effect just played, hence the step back by one.
  EXPECT_EQ(fx.bulletEffect[static_cast<std::size_t>(fx.bulletCnt - 1)]->position(), at);
  EXPECT_FALSE(Alive(last));
  EXPECT_EQ(horde.targetCnt, n);
  EXPECT_TRUE(w.cannon().isFast);
  EXPECT_TRUE(w.goldBox().gameObject().activeSelf());
  EXPECT_EQ(w.gems().GetStageGem(), 10 + 20 + 200) << "the hit and the fast-mode bonus";

  // A shot through the dead runner passes: no gems, no second count.
  Bullet& again = w.ShotAt(at);
  // The shot stays out because the dead runner's box is disabled; a second hit would have raised
  // both the gems and the count.
  w.Settle();
  EXPECT_TRUE(again.gameObject().activeSelf());
  EXPECT_EQ(w.gems().GetStageGem(), 230);
  EXPECT_EQ(horde.targetCnt, n);
}
