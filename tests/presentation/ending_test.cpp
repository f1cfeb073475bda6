// The ending screen with its timing, the rewarded multiplier, the gem flight and the stage clear,
// the upgrade button and the review prompt, on the real HUD over the small stage scene.
#include <gtest/gtest.h>

#include "engine/core/alloc_counter.hpp"
#include "sdk/review.hpp"
#include "tests/presentation/hud_fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::HudOptions;
using ballgate::testing::HudWorld;
using ballgate::testing::Tries;

namespace {

GameManager& Gems() { return *GameManager::instance; }

// A balance of `total` and an ending with `stageGems` won.
void StartEnding(HudWorld& w, int total, int stageGems) {
  Gems().RVAddGem(total - Gems().GetTotalGem());
  w.ui->SetGem(total);
  Gems().AddStageGem(stageGems);
  w.ui->OnEndingSet();
}

void ExpectIconsAtRest(const UIManager& ui) {
  ASSERT_EQ(ui.gemEffects.size(), static_cast<std::size_t>(kHudGemIcons));
  for (std::size_t i = 0; i < ui.gemEffects.size(); ++i) {
    const Transform& icon = ui.gemEffects[i]->transform();
    EXPECT_EQ(icon.localPosition(), ui.gemEffectsPos[i]) << "icon " << i;
    EXPECT_EQ(icon.localScale(), Vector3(0.f)) << "icon " << i;
    EXPECT_FALSE(icon.gameObject().activeSelf()) << "icon " << i;
  }
}

bool ContinueShown(const UIManager& ui) {
  return HudWorld::Shown(ui.nextBtn) && ui.nextBtn->localScale() == Vector3(1.f);
}

// Steps until the stage clear has closed the ending; true when it did.
bool RunToClear(HudWorld& w, double limit = 4.0) {
  for (double t = 0; t < limit && HudWorld::Shown(w.ui->endingSet); t += Engine::kVirtualFrame) w.engine.Step(1);
  return !HudWorld::Shown(w.ui->endingSet);
}

// The player presses the rewarded button and the video is asked for 1 s after the freeze.
void PressRewarded(HudWorld& w) {
  w.Tap(w.ui->rvBtn);
  w.Seconds(1.1);
}

// An ending whose rewarded offer is taken `at` seconds after it began, up to the video's request.
void TakeOffer(HudWorld& w, int total, int stageGems, double at) {
  w.AdsReady(false, true);
  StartEnding(w, total, stageGems);
  w.Seconds(at);
  PressRewarded(w);
}

}  // namespace

TEST(EndingTest, TimingThenContinueThenGemFlightThenClear) {
  HudWorld w;
  UIManager& ui = *w.ui;
  const std::size_t tries = Tries();
  StartEnding(w, 1000, 120);
  EXPECT_EQ(StageManager::instance->GetStageNum(), 1) << "raised at once";
  EXPECT_EQ(Prefs::GetInt("GameStageNum"), 1);
  EXPECT_EQ(HudWorld::Str(ui.stageLevelText), "级1");
  EXPECT_EQ(HudWorld::Str(ui.stageGemText), "120");

  w.Seconds(0.95);
  EXPECT_FALSE(HudWorld::Shown(ui.endingSet));
  w.Seconds(0.1);
  for (const Ref<GameObject>& shown : {ui.endingSet, ui.gemSet}) EXPECT_TRUE(HudWorld::Shown(shown)) << shown->name();
  EXPECT_TRUE(HudWorld::Shown(ui.endingGem) && HudWorld::Shown(ui.rvSet) && HudWorld::Shown(ui.rvBtn));
  EXPECT_FALSE(HudWorld::Shown(ui.nextBtn));
  EXPECT_EQ(std::stoi(HudWorld::Str(ui.rvGemText)) % 120, 0) << "the offer follows the arrow";
  w.Seconds(0.6);
  EXPECT_EQ(ui.endingGem->localScale(), Vector3(1.f));
  w.Seconds(0.8);
  EXPECT_FALSE(HudWorld::Shown(ui.nextBtn)) << "1.5 s after the offer";
  w.Seconds(0.45);
  EXPECT_TRUE(ContinueShown(ui));

  w.Tap(ui.nextBtn);
  EXPECT_EQ(Gems().GetTotalGem(), 1120);
  EXPECT_EQ(HudWorld::Str(ui.totalGemText), "1000") << "the counter catches up when the gems land";
  EXPECT_FALSE(HudWorld::Shown(ui.nextBtn) || HudWorld::Shown(ui.rvBtn) || HudWorld::Shown(ui.rvSet));

  // Every icon pops out, flies and is hidden on landing before the clear; the counter climbs
  // with the landings, never back, from the old total to the new.
  std::size_t most = 0, lastShown = 0;
  std::vector<int> counted;
  while (HudWorld::Shown(ui.endingSet) && most < 1000) {
    lastShown = static_cast<std::size_t>(std::count_if(ui.gemEffects.begin(), ui.gemEffects.end(),
                                                       [](const Ref<RectTransform>& g) { return HudWorld::Shown(g); }));
    most = std::max(most, lastShown);
    const int shown = std::stoi(HudWorld::Str(ui.totalGemText));
    if (counted.empty() || counted.back() != shown) counted.push_back(shown);
    w.engine.Step(1);
  }
  EXPECT_EQ(most, ui.gemEffects.size());
  EXPECT_EQ(lastShown, 0u);
  EXPECT_TRUE(std::is_sorted(counted.begin(), counted.end()));
  EXPECT_GE(counted.size(), ui.gemEffects.size()) << "one step per icon landing";
  EXPECT_EQ(counted.back(), 1120);
  EXPECT_EQ(HudWorld::Str(ui.totalGemText), "1120");
  EXPECT_TRUE(HudWorld::Shown(ui.tutorialSet)) << "the start screen is back";
  EXPECT_EQ(Tries(), tries + 1) << "one clear builds the next track";
  EXPECT_EQ(StageManager::instance->GetStageNum(), 1);
  ExpectIconsAtRest(ui);
  EXPECT_EQ(ui.arrow->anchoredPosition(), Vector2(0.f));
  EXPECT_EQ(ui.nextBtn->localScale(), Vector3(0.f));
}

TEST(EndingTest, RewardedPressHoldsBackTheContinueButtonAndTheRewardPaysTheOffer) {
  HudWorld w;
  UIManager& ui = *w.ui;
  TakeOffer(w, 500, 100, 1.5);
  const int offer = std::stoi(HudWorld::Str(ui.stageGemText));
  EXPECT_EQ(HudWorld::Str(ui.rvGemText), HudWorld::Str(ui.stageGemText)) << "the amount the button showed";
  EXPECT_EQ(offer % 100, 0);
  EXPECT_EQ(HudWorld::RewardedShown(), 1);
  w.Seconds(0.5);
  EXPECT_FALSE(HudWorld::Shown(ui.nextBtn)) << "the ending sequence does not bring it";

  ASSERT_TRUE(w.WatchToReward());
  ASSERT_TRUE(w.CloseAd());
  EXPECT_EQ(Gems().GetTotalGem(), 500 + offer);
  EXPECT_EQ(Gems().GetStageGem(), 0);
  EXPECT_FALSE(HudWorld::Shown(ui.rvSet));
  ASSERT_TRUE(RunToClear(w));
  EXPECT_FALSE(HudWorld::Shown(ui.nextBtn)) << "no continue button after a reward";
  EXPECT_EQ(HudWorld::Str(ui.totalGemText), std::to_string(500 + offer));
  ExpectIconsAtRest(ui);
}

// Gems that come after the ending opened (shots still flying, boxes still falling) belong to the
// stage: the screen shows them before the player chooses, so it shows what continue pays, and
// those that come after the stage paid are paid with it, not with the next stage.
TEST(EndingTest, GemsThatComeAfterTheEndingOpenedArePaidWithTheirStageAndShownFirst) {
  HudWorld w;
  UIManager& ui = *w.ui;
  StartEnding(w, 1000, 120);
  w.Seconds(0.5);
  Gems().AddStageGem(10);  // a runner the last shots hit
  w.Seconds(1.0);
  Gems().AddStageGem(10);  // the offer is up
  w.Seconds(0.1);
  EXPECT_EQ(HudWorld::Str(ui.stageGemText), "140") << "the screen counts them in";
  EXPECT_EQ(std::stoi(HudWorld::Str(ui.rvGemText)) % 140, 0) << "and the offer multiplies them";
  w.Seconds(1.3);
  ASSERT_TRUE(ContinueShown(ui));
  w.Tap(ui.nextBtn);
  EXPECT_EQ(Gems().GetTotalGem(), 1140) << "paid what it showed";
  w.Seconds(0.5);
  Gems().AddStageGem(10);  // a box still falling during the gem flight
  ASSERT_TRUE(RunToClear(w));
  EXPECT_EQ(Gems().GetTotalGem(), 1150) << "paid with its stage";
  EXPECT_EQ(Gems().GetStageGem(), 0) << "nothing left for the next stage";
  EXPECT_EQ(HudWorld::Str(ui.totalGemText), "1150");
}

TEST(RewardedOfferTest, MultiplierByArrowPosition) {
  struct Case {
    float x;
    int multiplier;
  };
  const Case cases[] = {{-350, 1}, {-290.5f, 1}, {-290, 2}, {-160.5f, 2}, {-160, 3}, {-60.5f, 3}, {-60, 5}, {0, 5},
                        {59.5f, 5}, {60, 3},     {159.5f, 3}, {160, 2},   {289.5f, 2}, {290, 1},  {350, 1}};
  for (const Case& c : cases) EXPECT_EQ(UIManager::RVMultiplier(c.x), c.multiplier) << c.x;

  // Through the screen: a press with the arrow centred pays five times, at an end once.
  for (const Case& c : {Case{0, 5}, Case{-350, 1}, Case{350, 1}}) {
    SCOPED_TRACE(c.x);
    HudWorld w;
    UIManager& ui = *w.ui;
    w.AdsReady(false, true);
    StartEnding(w, 0, 40);
    w.Seconds(1.1);
    ui.arrowTw.Kill();
    ui.arrow->SetAnchoredPosition({c.x, 0});
    w.Seconds(0.05);
    EXPECT_EQ(HudWorld::Str(ui.rvGemText), std::to_string(40 * c.multiplier));
    PressRewarded(w);
    ASSERT_TRUE(w.WatchToReward());
    EXPECT_EQ(Gems().GetTotalGem(), 40 * c.multiplier);
  }
}

TEST(RewardedOfferTest, APressOnTheWayOutFreezesTheArrowForGood) {
  HudWorld w;
  UIManager& ui = *w.ui;
  w.AdsReady(false, true);
  StartEnding(w, 0, 10);
  w.Seconds(1.3);  // 0.3 s into the first 0.75 s sweep
  w.Tap(ui.rvBtn);
  w.Seconds(0.05);
  const float x = ui.arrow->anchoredPosition().x;
  EXPECT_GT(x, 0.f);
  EXPECT_LT(x, 350.f);
  w.Seconds(2);
  EXPECT_EQ(ui.arrow->anchoredPosition().x, x) << "the swing never starts";
  EXPECT_FALSE(ui.arrowTw.IsActive());
  EXPECT_EQ(HudWorld::Str(ui.stageGemText), std::to_string(10 * UIManager::RVMultiplier(x)));
}

TEST(RewardedOfferTest, AVideoClosedWithoutRewardGivesBackContinueWithThePlainGems) {
  for (const double pressAt : {1.2, 2.9}) {  // before and after the continue button first came
    SCOPED_TRACE(pressAt);
    HudWorld w;
    UIManager& ui = *w.ui;
    TakeOffer(w, 300, 100, pressAt);
    EXPECT_FALSE(HudWorld::Shown(ui.nextBtn));
    ASSERT_EQ(HudWorld::RewardedShown(), 1);
    const std::string frozen = HudWorld::Str(ui.stageGemText);
    ASSERT_TRUE(w.CloseAd()) << "closed early, before the reward";
    w.Seconds(0.95);
    EXPECT_FALSE(HudWorld::Shown(ui.nextBtn)) << "1 s after the video closed";
    w.Seconds(0.4);
    EXPECT_TRUE(ContinueShown(ui));
    EXPECT_EQ(HudWorld::Str(ui.stageGemText), frozen);
    w.Tap(*ui.rvBtn);
    EXPECT_EQ(HudWorld::RewardedShown(), 1) << "the rewarded button no longer reacts";
    w.Tap(ui.nextBtn);
    EXPECT_EQ(Gems().GetTotalGem(), 400) << "the plain stage gems";
    ASSERT_TRUE(RunToClear(w));
    ExpectIconsAtRest(ui);
  }
}

// A rewarded video that no ending asked for (the ad test panel's) closes: no ending's continue
// button comes of it, neither in the closed ending screen nor early in an ending that did not ask.
TEST(RewardedOfferTest, AVideoClosedThatNoEndingAskedForLeavesTheContinueButtonAlone) {
  HudWorld w;
  UIManager& ui = *w.ui;
  mediation::AdEvents::RewardedHidden().Raise("rv-unit", {});  // on the start screen
  w.Seconds(1.5);
  EXPECT_FALSE(HudWorld::Shown(ui.nextBtn));
  EXPECT_FALSE(ui.nextBtn->gameObject().activeSelf()) << "not even inside the closed ending screen";

  StartEnding(w, 0, 100);
  w.Seconds(1.2);
  mediation::AdEvents::RewardedHidden().Raise("rv-unit", {});  // the offer not taken
  w.Seconds(1.1);
  EXPECT_FALSE(HudWorld::Shown(ui.nextBtn)) << "2.3 s in: before its time";
  w.Seconds(0.5);
  EXPECT_TRUE(ContinueShown(ui)) << "at 2.5 s, as always";
  w.Tap(ui.nextBtn);
  EXPECT_EQ(Gems().GetTotalGem(), 100);
  ASSERT_TRUE(RunToClear(w));

  // A video asked for by one ending and closed after it: nothing shows in the next one.
  TakeOffer(w, 100, 50, 1.2);
  std::move(w.ads->onRewarded)();
  ASSERT_TRUE(RunToClear(w));
  StartEnding(w, Gems().GetTotalGem(), 30);
  mediation::AdEvents::RewardedHidden().Raise("rv-unit", {});
  w.Seconds(2.3);
  EXPECT_FALSE(HudWorld::Shown(ui.nextBtn));
}

TEST(RewardedOfferTest, AVideoThatCanNoLongerBeShownGivesBackContinue) {
  // Gone before it was asked for, no ads manager to ask, or the network fails to show it (no
  // hidden event follows a display failure).
  enum Loss { NotReady, NoAdsManager, DisplayFails };
  for (Loss loss : {NotReady, NoAdsManager, DisplayFails}) {
    SCOPED_TRACE(loss);
    HudOptions o;
    if (loss == DisplayFails) o.network.displayFailure = 1;
    HudWorld w(o);
    UIManager& ui = *w.ui;
    w.AdsReady(false, true);
    StartEnding(w, 0, 100);
    w.Seconds(1.2);
    w.Tap(ui.rvBtn);
    if (loss == NotReady) {
      mediation::MediationSdk::ExpireLoadedAds();  // gone during the 1 s wait
    } else if (loss == NoAdsManager) {
      Destroy(*w.ads);
    }
    w.Seconds(1.1);
    if (w.ads) {
      EXPECT_EQ(HudWorld::RewardedShown(), 0);
    }
    EXPECT_FALSE(HudWorld::Shown(ui.nextBtn));
    w.Seconds(1.35);
    EXPECT_TRUE(ContinueShown(ui)) << "no hidden event comes, the button comes back all the same";
    w.Tap(ui.nextBtn);
    EXPECT_EQ(Gems().GetTotalGem(), 100);
    ASSERT_TRUE(RunToClear(w));
  }
}

TEST(RewardedOfferTest, ARewardPaysOnceWhenItComesLate) {
  // A network may send the reward after the close. Within the 1 s after the video closed: it
  // still pays and the continue button stays away.
  {
    HudWorld w;
    UIManager& ui = *w.ui;
    TakeOffer(w, 0, 100, 1.2);
    const int offer = std::stoi(HudWorld::Str(ui.stageGemText));
    ASSERT_TRUE(w.CloseAd()) << "closed before the reward";
    w.Seconds(0.5);
    mediation::AdEvents::RewardedReceivedReward().Raise("rv-unit", {}, {});
    w.Seconds(0.7);
    EXPECT_FALSE(HudWorld::Shown(ui.nextBtn));
    EXPECT_EQ(Gems().GetTotalGem(), offer);
    ASSERT_TRUE(RunToClear(w));
  }
  // After the player went on with the plain gems: it neither pays nor clears a second time.
  {
    HudWorld w;
    UIManager& ui = *w.ui;
    TakeOffer(w, 0, 100, 1.2);
    ASSERT_TRUE(w.CloseAd()) << "closed before the reward";
    w.Seconds(1.4);
    w.Tap(ui.nextBtn);
    const std::size_t tries = Tries();
    mediation::AdEvents::RewardedReceivedReward().Raise("rv-unit", {}, {});
    ASSERT_TRUE(RunToClear(w));
    w.Seconds(3);
    EXPECT_EQ(Gems().GetTotalGem(), 100);
    EXPECT_EQ(Tries(), tries + 1) << "one clear";
    EXPECT_EQ(StageManager::instance->GetStageNum(), 1);
  }
}

TEST(UpgradeTest, PricesRiseBy200AndTheCapEndsThem) {
  HudWorld w;
  UIManager& ui = *w.ui;
  Gems().RVAddGem(1000);
  ui.OnStartUI();
  ASSERT_TRUE(ui.isUpgrade);
  EXPECT_EQ(ui.upgradeBtn->GetComponent<Image>()->sprite(), ui.upgradeImgs[0]);

  struct Step {
    int balls, total;
    const char* cost;
    const char* level;
  };
  for (const Step& s : {Step{6, 700, "500", "级2"}, Step{7, 200, "700", "级3"}, Step{7, 200, "700", "级3"}}) {
    w.Tap(*ui.upgradeBtn);
    EXPECT_EQ(StartBallSet::instance->startBallCount, s.balls);
    EXPECT_EQ(Gems().GetTotalGem(), s.total);
    EXPECT_EQ(HudWorld::Str(ui.upgradeCostText), s.cost);
    EXPECT_EQ(HudWorld::Str(ui.upgradeLevelText), s.level);
    EXPECT_EQ(HudWorld::Str(ui.totalGemText), std::to_string(s.total));
    EXPECT_EQ(Prefs::GetInt("UpradeCost"), std::stoi(s.cost));
  }
  EXPECT_FALSE(ui.isUpgrade) << "200 gems do not buy a 700 upgrade";
  EXPECT_EQ(ui.upgradeBtn->GetComponent<Image>()->sprite(), ui.upgradeImgs[1]);
}

TEST(UpgradeTest, ExactlyThePriceBuysAndTheLastUpgradeShowsMax) {
  for (const int gems : {3100, 3099}) {
    SCOPED_TRACE(gems);
    HudWorld w(HudOptions().Stored({{"StartBallCount", 19}, {"UpradeCost", 3100}}));
    UIManager& ui = *w.ui;
    Gems().RVAddGem(gems);
    ui.UpgradeCheck();
    EXPECT_EQ(ui.isUpgrade, gems == 3100);
    w.Tap(*ui.upgradeBtn);
    if (gems == 3099) {
      EXPECT_EQ(StartBallSet::instance->startBallCount, 19);
      EXPECT_EQ(Gems().GetTotalGem(), 3099);
      continue;
    }
    EXPECT_EQ(StartBallSet::instance->startBallCount, 20);
    EXPECT_EQ(Gems().GetTotalGem(), 0);
    EXPECT_EQ(HudWorld::Str(ui.upgradeCostText), "");
    EXPECT_EQ(HudWorld::Str(ui.upgradeLevelText), "Level MAX");
    EXPECT_EQ(ui.upgradeBtn->GetComponent<Image>()->sprite(), ui.upgradeImgs[1]);
    EXPECT_FALSE(ui.upgradeBtn->transform().Find("costGem")->gameObject().GetComponent<Image>()->enabled())
        << "no lone gem beside an empty price";
    Gems().RVAddGem(50000);
    ui.UpgradeCheck();
    w.Tap(*ui.upgradeBtn);
    EXPECT_EQ(StartBallSet::instance->startBallCount, 20) << "at the cap the button does nothing";
    EXPECT_EQ(Gems().GetTotalGem(), 50000);
  }
}

TEST(ReviewTest, AskedOnlyAfterTheClearThatRaisesTheStageToFive) {
  for (const int stage : {3, 4, 5}) {
    SCOPED_TRACE(stage);
    HudWorld w(HudOptions().Stage(stage));
    StartEnding(w, 0, 10);
    w.Seconds(2.9);
    w.Tap(w.ui->nextBtn);
    ASSERT_TRUE(RunToClear(w));
    w.Seconds(0.1);
    EXPECT_EQ(w.review->reviewRequests, stage + 1 == 5 ? 1 : 0);
    EXPECT_EQ(review::ReviewManager::CardShown(), stage + 1 == 5) << "the card is up over the start screen";
  }
}

TEST(HudAllocationTest, OfferSweepAndShotCounterAllocateNothing) {
  HudWorld w;
  UIManager& ui = *w.ui;
  // The ads manager's start read the custom user id, which starts the daily access report; here
  // no server answers, and its retries (3 s apart, four on the desktop) are over after 10 s.
  w.Seconds(10);
  w.AdsReady(false, true);
  StartEnding(w, 0, 123);
  w.Seconds(1.5);
  {
    AllocationScope allocs;
    w.engine.Step(120);  // the arrow swings and the offer text changes every other frame
    EXPECT_EQ(allocs.count(), 0u);
  }
  ui.SetBullet(120);
  ui.OnCannonUI();
  ui.StartBulletCounting();
  ui.BulletCounting(2.4f);
  w.engine.Step(2);
  AllocationScope allocs;
  for (int i = 0; i < 49; ++i) {
    ui.BulletCounting(2.4f);
    w.aim->SetPosition({0.02f * static_cast<float>(i), 2.f, 100});
    w.engine.Step(1);
  }
  EXPECT_EQ(allocs.count(), 0u);
}
