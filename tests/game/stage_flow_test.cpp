// Stage events, gem economy and track building on the small real scene.
#include <gtest/gtest.h>

#include <climits>

#include "tests/game/fixture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::StageWorld;
using ballgate::testing::StagesLogged;
using ballgate::testing::Tries;

namespace {
// Index 0 to 29 into the fixture's cylinder pieces. It goes through WallRotator::instance, so a
// StageWorld must be alive.
GameObject& Piece(int i) { return WallRotator::instance->cylinderSet->GetChild(i)->gameObject(); }
}  // namespace

// AddGem moves the stage gems into the total and clears them. Here 99989 + 20 would be 100009, so
// the total stops at the cap of 99999 and the excess is dropped.
TEST(GemEconomyTest, CapAndRewardedPaymentReplaceTheStageGems) {
  StageWorld w;
  GameManager& gm = *GameManager::instance;
  gm.RVAddGem(99989);  // a balance 10 below the cap
  gm.AddStageGem(20);
  gm.AddGem();
  EXPECT_EQ(gm.GetTotalGem(), 99999);
  EXPECT_EQ(gm.GetStageGem(), 0);
  EXPECT_EQ(Prefs::GetInt("TotalGem"), 99999);

  // 99999 - 99899 leaves 100. Of the 20 stage gems and the 60 rewarded ones only the 60 are paid,
  // so the total is 160 and not 180, and the stage gems are cleared as well.
  gm.UpgradeCost(99899);  // down to 100
  gm.AddStageGem(20);
  gm.RVAddGem(60);
  EXPECT_EQ(gm.GetTotalGem(), 160) << "the rewarded amount replaces the stage gems";
  EXPECT_EQ(gm.GetStageGem(), 0);
}

// Accepted ranges are 0 to 99999 for gems, 0 to INT_MAX for the stage number and 5 to 20 for
// starting balls. A value outside is replaced by the default (0, 0 or 5), not clamped to the
// nearest limit: 100000 gems become 0 and 21 balls become 5.
TEST(GemEconomyTest, StoredProgressOutsideItsRangeIsTreatedAsAbsent) {
  struct Case {
    const char* key;
    int stored;
    int expected;
  };
  const Case cases[] = {{"TotalGem", -5, 0},         {"TotalGem", 100000, 0},   {"TotalGem", 99999, 99999},
                        {"GameStageNum", -1, 0},     {"GameStageNum", 12, 12},  {"StartBallCount", 4, 5},
                        {"StartBallCount", 21, 5},   {"StartBallCount", 20, 20}, {"GameStageNum", INT_MAX, INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + std::to_string(c.stored));
    TempDir dir;
    {
      // The inner block destroys this store before the engine starts on the same directory.
      PrefsStore s;
      s.Open(dir.path() / "prefs.db");
      s.SetInt(c.key, c.stored);
      // Marks the first-launch report as already sent, with the value that report itself leaves
      // behind, so each case starts as a returning player.
      s.SetInt("ClearZero", 10);
      s.Save();
    }
    EngineOptions o;
    o.persistent = true;
    o.dataDir = dir.path();
    // The capture has to exist before the world, because stored progress is read while the world
    // is being built.
    Log::Capture cap;
    StageWorld w(-1, o);
    int got = std::string(c.key) == "TotalGem"       ? GameManager::instance->GetTotalGem()
              : std::string(c.key) == "GameStageNum" ? StageManager::instance->GetStageNum()
                                                     : StartBallSet::instance->startBallCount;
    EXPECT_EQ(got, c.expected);
    // A warning naming the key is due exactly when the stored value was replaced; accepted values,
    // the limits included, must stay silent.
    EXPECT_EQ(cap.Contains(LogLevel::Warning, c.key), got != c.stored);
  }
}

// Stage numbers are stored from 0 but reported from 1, so the reported attempt hits the integer
// limit one stage before the stored number does. Both must stop at INT_MAX instead of overflowing.
TEST(StageBuildTest, TheStageNumberStopsAtItsLargestValue) {
  TempDir dir;
  EngineOptions o;
  o.persistent = true;
  o.dataDir = dir.path();
  {
    StageWorld w(-1, o, {{"GameStageNum", INT_MAX - 1}});
    StageManager& sm = *StageManager::instance;
    EXPECT_EQ(StagesLogged("Try").back(), "Stage 2147483647");
    // The first pass raises the number from INT_MAX - 1 to INT_MAX. The second finds it already
    // there, so the increment itself has to stop. The clear report uses the raised number as it
    // is, while the attempt report would be one higher and stays at the limit.
    for (int clear = 0; clear < 2; ++clear) {
      sm.StageLevelUp();
      sm.ClearStage();
      EXPECT_EQ(sm.GetStageNum(), INT_MAX);
      EXPECT_EQ(StagesLogged("Clear").back(), "Stage 2147483647");
      EXPECT_EQ(StagesLogged("Try").back(), "Stage 2147483647") << "the 1-based number saturates too";
    }
    EXPECT_EQ(Prefs::GetInt("GameStageNum"), INT_MAX);
  }
  Log::Capture cap;
  StageWorld again(-1, o);
  EXPECT_EQ(StageManager::instance->GetStageNum(), INT_MAX) << "the next launch takes what was stored";
  EXPECT_FALSE(cap.Contains(LogLevel::Warning, "GameStageNum"));
}

// Both worlds share one data directory. The first reports a clear of "Stage 000" and stores
// ClearZero as 10; the second finds that mark and reports no clear. The block ends the first
// engine before the second opens the same store.
TEST(StageEventsTest, FirstLaunchReportGoesOutOnce) {
  TempDir dir;
  EngineOptions o;
  o.persistent = true;
  o.dataDir = dir.path();
  {
    StageWorld w(-1, o);
    EXPECT_EQ(StagesLogged("Clear"), std::vector<std::string>{"Stage 000"});
    EXPECT_EQ(Prefs::GetInt("ClearZero"), 10);
  }
  StageWorld again(-1, o);
  EXPECT_TRUE(StagesLogged("Clear").empty());
}

TEST(StageEventsTest, ClearRunsClearListenersThenResetListenersThenBuildsTheNextTrack) {
  StageWorld w;
  auto& events = *CustomEventManager::instance;
  auto& stage = *StageManager::instance;
  std::vector<std::string> order;
  // Building a track reports a new attempt, so an unchanged count inside the reset listener shows
  // that the build comes later.
  const std::size_t triesBefore = Tries();
  events.ClearStageEvent.AddListener([&] { order.push_back("clear"); });
  events.ResetStageEvent.AddListener([&] {
    order.push_back("reset");
    // The new track is not built yet: no new attempt has been reported.
    EXPECT_EQ(Tries(), triesBefore);
  });
  stage.StageLevelUp();  // the ending screen raises the number first
  events.OnClearStage();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "clear");
  EXPECT_EQ(order.back(), "reset");
  EXPECT_EQ(stage.stageLength, 8) << "stage 1 has 8 segments";
  // Clearing stage 0 reports clear 1 and then an attempt at 2.
  EXPECT_EQ(StagesLogged("Clear").back(), "Stage 001");
  EXPECT_EQ(StagesLogged("Try").back(), "Stage 002");
}

TEST(StageEventsTest, RetryRestoresTheWallsBeforeTheResetListenersRun) {
  StageWorld w;
  // The placed template of slot 0 hangs on the rotator, after the cylinder pieces.
  Transform& group = *WallRotator::instance->transform().GetChild(1)->GetChild(0);
  // Child 1 of the group is the minus gate, which the fixture creates with calcValue 3. Lowering
  // the value and hiding the gate below imitates a used gate, so the retry has two separate things
  // to restore.
  auto* minus = group.GetChild(1)->gameObject().GetComponent<WallState>();
  minus->calcValue = 1;
  minus->gameObject().SetActive(false);
  bool restoredFirst = false;
  CustomEventManager::instance->ResetStageEvent.AddListener(
      [&] { restoredFirst = minus->gameObject().activeSelf() && minus->calcValue == 3; });
  CustomEventManager::instance->OnResetStage();
  EXPECT_TRUE(restoredFirst);
}

// Stages 0 to 6 are fixed, and each fills all its slots with the template of its own number. Slots
// are 18 units apart, so the ending sits at 18 * length: z = 90 for five segments, 162 for nine.
TEST(StageBuildTest, LengthsEndingsAndVariantsByStageNumber) {
  struct Case {
    int stage, length, variant;
  };
  // Variant 0 is the fixture's castle ending and 1 the enemy ending. Stages 0 and 1 are exceptions
  // to the multiple-of-three rule checked further down: 0 shows variant 1 and 1 shows variant 0.
  const Case cases[] = {{0, 5, 1}, {1, 8, 0}, {2, 6, 1}, {3, 8, 0}, {4, 9, 1}, {5, 5, 1}, {6, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    // A fresh world for each case, gone at the end of the pass, so no stage inherits the track of
    // the one before.
    StageWorld w(c.stage);
    auto& sm = *StageManager::instance;
    EXPECT_EQ(sm.stageLength, c.length);
    EXPECT_FLOAT_EQ(sm.endingSet->position().z, 18.f * c.length);
    EXPECT_TRUE(EndingManager::instance->endingSet[static_cast<std::size_t>(c.variant)]->activeSelf());
    EXPECT_FALSE(EndingManager::instance->endingSet[static_cast<std::size_t>(1 - c.variant)]->activeSelf());
    for (int i = 0; i < c.length; ++i) {
      EXPECT_EQ(sm.stageList[static_cast<std::size_t>(i)]->placedTemplate(), c.stage);
    }
  }
  // Later stages: variant 0 on multiples of 3.
  for (int s : {9, 12}) {
    StageWorld w(s);
    EXPECT_TRUE(EndingManager::instance->endingSet[0]->activeSelf()) << s;
  }
  StageWorld w7(7);
  EXPECT_TRUE(EndingManager::instance->endingSet[1]->activeSelf());
}

// Three cylinder pieces are shown per segment: 15 for five, 27 for nine. Road colliders are 18
// units long per segment plus 6: 18 * 5 + 6 = 96 and 18 * 9 + 6 = 168.
TEST(StageBuildTest, RoadCollidersAndCylinderPiecesFollowTheLength) {
  {
    // The fixture already lays out roads and pieces for five segments, so this half checks that a
    // short stage leaves them as they are, and the nine-segment half checks that they grow.
    StageWorld w(0);  // 5 segments
    auto& roads = StageManager::instance->roadCols;
    for (auto& r : roads) {
      EXPECT_FLOAT_EQ(r->center().z, 45.f);
      EXPECT_FLOAT_EQ(r->size().z, 96.f);
      EXPECT_FLOAT_EQ(r->size().x, 0.8f);
    }
    for (int i = 0; i < 30; ++i) EXPECT_EQ(Piece(i).activeSelf(), i < 15) << i;
  }
  StageWorld w(4);  // 9 segments
  // Index 23 is the last of the 24 road colliders.
  EXPECT_FLOAT_EQ(StageManager::instance->roadCols[23]->size().z, 168.f);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(Piece(i).activeSelf(), i < 27) << i;
}

// From stage 7 on, length and templates are drawn at random, so the test checks ranges over 40
// successive stages (7 to 46): 5 to 9 segments, and templates 0 to 6 only.
TEST(StageBuildTest, RandomStagesStayWithinNineSegmentsAndKeepTheirTemplatesOnRetry) {
  StageWorld w(7);
  auto& sm = *StageManager::instance;
  for (int round = 0; round < 40; ++round) {
    EXPECT_GE(sm.stageLength, 5);
    EXPECT_LE(sm.stageLength, 9);
    std::vector<int> placed;
    for (int i = 0; i < sm.stageLength; ++i) {
      int t = sm.stageList[static_cast<std::size_t>(i)]->placedTemplate();
      EXPECT_GE(t, 0);
      EXPECT_LE(t, 6);
      placed.push_back(t);
    }
    // Length and templates are noted before the retry, which must repeat the same draw; only a
    // clear may pick a new track.
    const int length = sm.stageLength;
    CustomEventManager::instance->OnResetStage();
    EXPECT_EQ(sm.stageLength, length);
    for (int i = 0; i < length; ++i) {
      EXPECT_EQ(sm.stageList[static_cast<std::size_t>(i)]->placedTemplate(), placed[static_cast<std::size_t>(i)]);
    }
    // The number is raised before the clear, in the order the ending screen uses, and the next
    // pass checks the track this clear builds.
    sm.StageLevelUp();
    CustomEventManager::instance->OnClearStage();
  }
}

TEST(StageBuildTest, TemplatesAreNamedBySlotAndIndex) {
  StageWorld w;
  Transform& slots = *StageManager::instance->stageList[2]->transform().parent();
  // Names count from 1 while children count from 0, so slot 2, template 6 is "Stage3-7". The
  // fixture names them all "Template", so these names are given when the scene starts.
  EXPECT_EQ(slots.GetChild(2)->GetChild(6)->gameObject().name(), "Stage3-7");
  EXPECT_EQ(slots.GetChild(9)->GetChild(9)->gameObject().name(), "Stage10-10");
}

// A test stage of -1 means "use the stored number"; 0 is a real override and must not be taken for
// "unset".
TEST(StageBuildTest, TestStageNumberOverridesTheStoredProgress) {
  struct Case {
    int testStage, stored, plays;
  };
  for (const Case c : {Case{3, 6, 3}, Case{-1, 6, 6}, Case{0, 6, 0}}) {
    SCOPED_TRACE(c.testStage);
    StageWorld w(c.testStage, {}, {{"GameStageNum", c.stored}});
    EXPECT_EQ(StageManager::instance->GetStageNum(), c.plays);
    StageManager::instance->StageLevelUp();
    // Levelling up stores the played stage plus one, even under an override: with test stage 3 the
    // stored 6 becomes 4.
    EXPECT_EQ(Prefs::GetInt("GameStageNum"), c.plays + 1);
  }
}
