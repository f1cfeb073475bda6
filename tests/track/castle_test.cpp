// The castle, the box checker, the gold box and the gem burst on a small real ending scene.
#include <gtest/gtest.h>

#include "tests/track/targets_fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::TargetWorld;
namespace t = ballgate::testing;

namespace {
// Compares component by component, so a failure names the axis that is off; the default tolerance
// of 1e-4 absorbs float rounding.
void ExpectNear(Vector3 got, Vector3 want, float eps = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}
}  // namespace

TEST(CastleTest, TwentyBoxCastleBreaksAtTheEighteenthBoxInTheNextStage) {
  TargetWorld w;
  w.Build();
  BoxChecker& checker = w.checker();
  ASSERT_EQ(w.castles().castleNum, 0);
  EXPECT_TRUE(w.Castle(0).gameObject().activeSelf());
  // The target is nine tenths of the castle's boxes in integer arithmetic: 20 * 9 / 10 = 18, so
  // two boxes may still stand when it breaks.
  EXPECT_EQ(checker.targetCount, 18);
  w.cannon().ballCount = 5;

  // Stage one: 17 boxes fall (all but the two at the bottom left).
  for (int i = 2; i < 19; ++i) w.DropBox(i);
  w.Settle();
  EXPECT_EQ(checker.passCount, 17);
  // Each counted box pays 10 gems: 17 * 10 = 170.
  EXPECT_EQ(w.gems().GetStageGem(), 170);
  EXPECT_FALSE(checker.isClear);
  EXPECT_FALSE(w.goldBox().gameObject().activeSelf());

  w.Reset();  // a retry: the count carries over, the fallen boxes are cleared
  EXPECT_EQ(checker.passCount, 17);
  for (int i = 2; i < 19; ++i) EXPECT_FALSE(w.Box(0, i).activeSelf()) << i;
  EXPECT_TRUE(w.Box(0, 19).activeSelf());
  w.cannon().ballCount = 5;  // the reset emptied the cannon; the next stage loads it again

  // Stage two: the eighteenth box breaks it.
  w.DropBox(19);
  w.Settle();
  EXPECT_EQ(checker.passCount, 18);
  EXPECT_TRUE(checker.isClear);
  EXPECT_TRUE(w.castles().isCrash);
  EXPECT_TRUE(w.goldBox().gameObject().activeSelf());
  EXPECT_TRUE(w.cannon().isFast);
  // The 170 from the first stage is still in the total: 18 boxes at 10 make 180, then one gem for
  // each of the 5 shots left, then a flat 200.
  EXPECT_EQ(w.gems().GetStageGem(), 180 + 5 + 200) << "the boxes and the fast-mode bonus";
  // The standing boxes are blown up and away from the pit.
  for (int i : {0, 1}) {
    GameObject& box = w.Box(0, i);
    // Boxes 0 and 1 stand left of the centre, at local x -2 and -1, so an outward throw shows as a
    // negative x speed.
    const Vector3 v = box.GetComponent<Rigidbody>()->velocity();
    EXPECT_GT(v.y, 1.f) << i;
    EXPECT_LT(v.x, 0.f) << i;
  }

  w.Reset();
  // The broken castle is whole again but hidden; the next one is shown and stored.
  EXPECT_FALSE(w.Castle(0).gameObject().activeSelf());
  // All twenty are checked, since the reset must bring back both the boxes hidden after stage one
  // and the two the blast threw. Rows hold five: box 7 belongs at x = 7 % 5 - 2 = 0 and y = 0.5 +
  // 1 = 1.5.
  for (int i = 0; i < 20; ++i) {
    GameObject& box = w.Box(0, i);
    EXPECT_TRUE(box.activeSelf()) << i;
    // Counting a box moves it to layer 0, so a rebuilt castle needs the standing layer back on
    // every box.
    EXPECT_EQ(box.layer(), CastleSet::kStandingLayer) << i;
    ExpectNear(box.transform().localPosition(),
               {static_cast<float>(i % 5 - 2), 0.5f + static_cast<float>(i / 5), 0.f});
    EXPECT_LT(t::AngleBetween(box.transform().localRotation(), QuaternionIdentity()), 1e-3f);
    EXPECT_EQ(box.GetComponent<Rigidbody>()->velocity(), Vector3(0.f));
  }
  EXPECT_EQ(w.castles().castleNum, 1);
  // The default of -1 is no valid index, so a value that was never stored cannot pass for castle
  // 1.
  EXPECT_EQ(Prefs::GetInt("CastleNum", -1), 1);
  EXPECT_TRUE(w.Castle(1).gameObject().activeSelf());
  EXPECT_FALSE(w.castles().isCrash);
  EXPECT_FALSE(checker.isClear);
  EXPECT_EQ(checker.passCount, 0);
  // The division rounds down: 11 * 9 / 10 = 9.
  EXPECT_EQ(checker.targetCount, 9) << "castle 1 has 11 boxes";
  EXPECT_FALSE(w.goldBox().gameObject().activeSelf());
}

// Reaching the target is not enough: a break also needs shots left in the cannon. The count may
// therefore pass 18 with the castle unbroken.
TEST(CastleTest, BoxCountedOnceAndNoBreakWithoutShots) {
  TargetWorld w;
  w.Build();
  BoxChecker& checker = w.checker();
  w.cannon().ballCount = 0;  // the last shot has gone

  // The same box falls through the checker twice.
  const Vector3 home = w.Box(0, 0).transform().position();
  w.DropBox(0);
  w.Settle();
  // Only the position is put back. The box keeps the layer it got when counted, so its second fall
  // adds nothing.
  w.Box(0, 0).transform().SetPosition(home);
  w.Settle();
  w.DropBox(0);
  w.Settle();
  EXPECT_EQ(checker.passCount, 1);
  EXPECT_EQ(w.Box(0, 0).layer(), 0);

  for (int i = 1; i < 18; ++i) w.DropBox(i);
  w.Settle();
  EXPECT_EQ(checker.passCount, 18);
  EXPECT_EQ(w.gems().GetStageGem(), 180) << "counted boxes still pay";
  EXPECT_FALSE(checker.isClear);
  EXPECT_FALSE(w.cannon().isFast);
  EXPECT_FALSE(w.goldBox().gameObject().activeSelf());

  // With shots again, the next box counted breaks it.
  w.cannon().ballCount = 3;
  // This is the nineteenth box, one past the target of 18, so the break must be tested as "at
  // least" the target; a test for equality would never fire here.
  w.DropBox(18);
  w.Settle();
  EXPECT_TRUE(checker.isClear);
  EXPECT_TRUE(w.cannon().isFast);
  EXPECT_EQ(w.gems().GetStageGem(), 190 + 3 + 200);

  // Nothing else counts once it broke.
  w.DropBox(19);
  w.Settle();
  // Box 19 fell after the break, so the count stays at 19 and the box keeps its standing layer.
  EXPECT_EQ(checker.passCount, 19);
  EXPECT_EQ(w.Box(0, 19).layer(), CastleSet::kStandingLayer);
}

TEST(CastleTest, ResetWithoutBreakHidesOnlyBoxesThatFellBelowTheLine) {
  struct Case {
    Vector3 pos;
    float turn;
    bool kept;
  };
  // Positions are in world space and turns are degrees about y. The line lies at y = -1.5, and a
  // box exactly on it counts as fallen.
  const Case cases[] = {
      {{-3.f, -1.5f, 12.f}, 0.f, false},  // exactly on the line
      {{-3.f, -1.4f, 10.f}, 0.f, true},   // counted, but still above it
      {{3.f, -3.f, 12.f}, 0.f, false},    // under the pit
      {{4.f, 0.2f, 9.f}, 30.f, true},     // knocked aside, turned
  };
  TargetWorld w;
  w.Build();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Transform& box = w.Box(0, static_cast<int>(i)).transform();
    box.SetPosition(cases[i].pos);
    box.SetRotation(Euler(0, cases[i].turn, 0));
  }
  w.Settle();
  // Taken before the reset, because counted and uncounted boxes are on different layers and a
  // reset without a break must leave each as it was.
  int layers[std::size(cases)];
  for (std::size_t i = 0; i < std::size(cases); ++i) layers[i] = w.Box(0, static_cast<int>(i)).layer();

  w.Reset();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    GameObject& box = w.Box(0, static_cast<int>(i));
    EXPECT_EQ(box.activeSelf(), cases[i].kept);
    // The hidden boxes are checked too: without a break, the reset switches them off but does not
    // move them home.
    ExpectNear(box.transform().position(), cases[i].pos);
    EXPECT_LT(t::AngleBetween(box.transform().rotation(), Euler(0, cases[i].turn, 0)), 1e-3f);
    EXPECT_EQ(box.layer(), layers[i]);
  }
  EXPECT_TRUE(w.Box(0, 10).activeSelf()) << "the standing castle stays";
  EXPECT_EQ(w.castles().castleNum, 0);
}

TEST(CastleTest, StoredCastleIndexIsRangeCheckedAndAdvancesAfterABreak) {
  struct Case {
    bool stored;
    int value, shown;
  };
  // Index 9 is the last valid one; 10 and -1 fall back to castle 0.
  const Case cases[] = {{false, 0, 0}, {true, 3, 3}, {true, 9, 9}, {true, 10, 0}, {true, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TargetWorld w;
    // Must come before Build, which reads the stored index; the log capture starts before it too,
    // to catch the warning.
    if (c.stored) Prefs::SetInt("CastleNum", c.value);
    Log::Capture cap;
    w.Build();
    const bool bad = c.value != c.shown;
    // Checked both ways: a bad index must be logged, and a good or absent one must not be.
    EXPECT_EQ(cap.Contains(LogLevel::Warning, "CastleNum = " + std::to_string(c.value)), bad);
    EXPECT_EQ(w.castles().castleNum, c.shown);
    for (int k = 0; k < CastleSet::kCastles; ++k) EXPECT_EQ(w.Castle(k).gameObject().activeSelf(), k == c.shown) << k;
    EXPECT_EQ(w.checker().targetCount, t::BoxesOf(c.shown) * 9 / 10);

    // Marks the castle as broken without dropping a box; the reset then advances the index,
    // wrapping from 9 to 0.
    w.castles().OnCrash();
    w.Reset();
    const int next = (c.shown + 1) % CastleSet::kCastles;
    EXPECT_EQ(w.castles().castleNum, next);
    EXPECT_EQ(Prefs::GetInt("CastleNum", -1), next);
    EXPECT_TRUE(w.Castle(next).gameObject().activeSelf());
    EXPECT_FALSE(w.Castle(c.shown).gameObject().activeSelf());
  }
}

TEST(GoldBoxTest, ShakesGrowsWithEveryHitAndOpens) {
  TargetWorld w;
  w.Build();
  GoldBox& gold = w.goldBox();
  GameObject& box = gold.gameObject();
  EXPECT_FALSE(box.activeSelf()) << "hidden at creation";
  box.SetActive(true);
  w.engine.StepSeconds(0.3);
  EXPECT_GT(t::AngleBetween(gold.transform().rotation(), gold.startRot), 0.5f) << "shaking while it waits";

  ParticleManager& fx = *ParticleManager::instance;
  for (int hit = 1; hit <= 3; ++hit) {
    SCOPED_TRACE(hit);
    // Each hit lands 0.05 further along x, so the effect positions differ and show that each shot
    // used the next effect in the list.
    const Vector3 at = t::kGoldBoxPos + Vector3(0.05f * static_cast<float>(hit), 0, -0.1f);
    Bullet& shot = w.ShotAt(at);
    w.Settle();
    EXPECT_FALSE(shot.gameObject().activeSelf()) << "back in the pool";
    ExpectNear(fx.bulletEffect[static_cast<std::size_t>(hit - 1)]->position(), at);
    w.engine.StepSeconds(0.1);
    // Growth adds up from the resting 0.3: after the third hit the scale is 0.3 + 0.048 = 0.348.
    const float s = 0.3f + 0.016f * static_cast<float>(hit);
    ExpectNear(gold.transform().localScale(), {s, s, s});
  }
  EXPECT_EQ(w.pool().bulletQueue.size(), 200u);

  // Besides ending the shake, this shows the ending screen once and starts the turn and the lid
  // opening, which are finished 0.7 s later.
  gold.StopShake();
  EXPECT_FALSE(gold.shakeTemp.IsActive());
  EXPECT_EQ(UIManager::instance->endingShown, 1);
  w.engine.StepSeconds(0.7);
  Transform& lid = *gold.transform().GetChild(1);
  EXPECT_LT(t::AngleBetween(gold.transform().rotation(), Euler(20, 180, 0)), 0.01f);
  EXPECT_LT(t::AngleBetween(lid.localRotation(), Euler(-150, 0, 0)), 0.01f);

  w.Reset();
  ExpectNear(gold.transform().localScale(), {0.3f, 0.3f, 0.3f});
  EXPECT_LT(t::AngleBetween(gold.transform().rotation(), gold.startRot), 1e-3f);
  EXPECT_LT(t::AngleBetween(lid.localRotation(), QuaternionIdentity()), 1e-3f);
  EXPECT_FALSE(box.activeSelf());
}

TEST(GemEffectTest, BurstGrowsWithTheFastShotsAndGathersBack) {
  struct Case {
    int shots;
    float scale;
  };
  // The scale is 0.5 plus 0.005 for each shot: 20 shots give 0.6 and 50 give 0.75.
  const Case cases[] = {{0, 0.5f}, {20, 0.6f}, {50, 0.75f}};
  // One world serves all the cases, so each burst also starts from what the previous reset left
  // behind.
  TargetWorld w;
  w.Build();
  GemEffect& burst = *GemEffect::instance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shots);
    burst.OnJemEffect(c.shots);
    EXPECT_NEAR(burst.transform().localScale().x, c.scale, 1e-5f);
    EXPECT_TRUE(burst.clearParticle->activeSelf());
    // Trail width follows the burst scale: at 20 shots it is 0.7 * 0.6 = 0.42.
    for (auto& trail : burst.trails) EXPECT_NEAR(trail->startWidth, 0.7f * c.scale, 1e-5f);
    w.Settle();
    for (auto& gem : burst.jems) {
      EXPECT_TRUE(gem->gameObject().activeSelf());
      EXPECT_GT(gem->velocity().y, 1.f) << "thrown up from below the burst";
    }

    w.Reset();
    EXPECT_NEAR(burst.transform().localScale().x, 0.5f, 1e-6f);
    EXPECT_FALSE(burst.clearParticle->activeSelf());
    for (int i = 0; i < GemEffect::kGems; ++i) {
      Rigidbody& gem = *burst.jems[static_cast<std::size_t>(i)];
      EXPECT_FALSE(gem.gameObject().activeSelf());
      EXPECT_EQ(gem.velocity(), Vector3(0.f));
      // Gems and their home positions share an index, so each gem must return to its own place.
      ExpectNear(gem.transform().localPosition(), burst.jemsPos[static_cast<std::size_t>(i)]);
    }
  }
}
