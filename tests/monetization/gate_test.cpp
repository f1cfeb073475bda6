// The interval gate in front of interstitials, the no-ads flag and the test panel's operations,
// over the real ads manager and SDK stand-in.
#include <gtest/gtest.h>

#include "monetization/ad_test_script.hpp"
#include "tests/monetization/ads_fixture.hpp"

using namespace ads_testing;

namespace {
std::size_t IntervalLines(const Log::Capture& log) {
  return static_cast<std::size_t>(std::count_if(log.lines().begin(), log.lines().end(), [](const LogLine& l) {
    return l.level == LogLevel::Info && l.message.rfind("====Interval  ", 0) == 0;
  }));
}
}  // namespace

TEST(IntervalGateTest, OpensStrictlyAfterTheInterval) {
  struct Case {
    float interval;
    double elapsed;
    bool open;
  };
  const Case cases[] = {{30, 30.0, false}, {30, 30.1, true}, {30, 29.9, false}, {0, 0.0, false}, {0, 1.0 / 60, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.interval) + " after " + std::to_string(c.elapsed));
    AdsWorld w;
    w.Start();
    w.gate->interval = c.interval;
    Time::realtimeSinceStartup = 100.5;  // a stamp the subtraction keeps exact
    w.gate->ResetTime();
    Time::realtimeSinceStartup = 100.5 + c.elapsed;
    EXPECT_EQ(w.gate->TimeCheck(), c.open);
  }
}

TEST(IntervalGateTest, ARequestThatShowsNothingLeavesItOpenAndAShownAdOrARewardClosesIt) {
  TestNetworkSettings n = Certain(1.5);
  AdsWorld w(n);
  w.gate->interval = 30;
  w.Prepared();
  MediationSdk::ExpireLoadedAds();
  w.Seconds(30.1 - (Time::realtimeSinceStartup - w.gate->lastShown));
  ASSERT_TRUE(w.gate->TimeCheck());

  // Nothing ready: no ad, the gate stays open and says so on each request.
  Log::Capture log;
  w.gate->CheckTimeAndShowInterstitial("IS");
  w.gate->CheckTimeAndShowInterstitial("IS");
  EXPECT_EQ(IntervalLines(log), 2u);
  EXPECT_FALSE(MediationSdk::IsShowingFullscreenAd());
  EXPECT_TRUE(w.gate->TimeCheck());

  // Shown: closed once the interstitial is hidden, for a full interval.
  w.Seconds(1.6);
  w.gate->CheckTimeAndShowInterstitial("IS");
  ASSERT_TRUE(MediationSdk::IsShowingFullscreenAd());
  EXPECT_TRUE(w.gate->TimeCheck()) << "still open while it is on screen";
  w.Seconds(3);
  w.Tap(*MediationSdk::closeButton()->GetComponent<RectTransform>());
  EXPECT_FALSE(w.gate->TimeCheck());
  w.Seconds(30.1);
  EXPECT_TRUE(w.gate->TimeCheck());

  // A rewarded video watched to its reward closes it too; one closed early does not.
  w.ads->ShowRewardedVideo(nullptr, "RV");
  w.Seconds(1.1);
  w.Tap(*MediationSdk::closeButton()->GetComponent<RectTransform>());
  EXPECT_TRUE(w.gate->TimeCheck());
  w.Seconds(1.6);
  w.ads->ShowRewardedVideo(nullptr, "RV");
  w.Seconds(5.1);
  EXPECT_FALSE(w.gate->TimeCheck());
}

TEST(IntervalGateTest, NoAdsSilencesTheRequestButNotTheClock) {
  AdsWorld w;
  w.Prepared();
  w.iap->isNoAds = true;
  EXPECT_TRUE(w.iap->GetIAPStatus());
  Log::Capture log;
  for (int i = 0; i < 3; ++i) w.gate->CheckTimeAndShowInterstitial("IS");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(MediationSdk::IsShowingFullscreenAd());
  EXPECT_TRUE(w.gate->TimeCheck()) << "the clock alone";
  // Rewarded videos and banners do not look at the flag.
  w.ads->ShowRewardedVideo(nullptr, "RV");
  EXPECT_TRUE(MediationSdk::IsShowingFullscreenAd());
}

TEST(IntervalGateTest, ASecondGateDestroysOnlyItsOwnComponent) {
  AdsWorld w;
  GameObject& other = CreateGameObject("MoreGates");
  Ref<TimeInterstitialShower> second(other.AddComponent<TimeInterstitialShower>());
  w.Prepared();
  EXPECT_FALSE(second);
  EXPECT_TRUE(other.IsAlive());
  EXPECT_EQ(TimeInterstitialShower::instance.get(), w.gate.get());
  const double stamp = w.gate->lastShown;
  w.Seconds(1);
  w.ads->ShowInterstitial("IS");
  w.Seconds(3);
  w.Tap(*MediationSdk::closeButton()->GetComponent<RectTransform>());
  EXPECT_GT(w.gate->lastShown, stamp) << "the first gate's registration holds";
}

TEST(AdTestScriptTest, TheButtonsFireTheirOperations) {
  AdsWorld w;
  w.Prepared();
  AdTestScript& panel = BuildAdTestPanel();
  panel.OnClickBanner();
  EXPECT_NE(MediationSdk::bannerOnScreen(), nullptr);
  panel.TryStage(7);
  panel.ClearStage(6);
  EXPECT_EQ(ballgate::testing::StagesLogged("Try").back(), "Stage 007");
  EXPECT_EQ(ballgate::testing::StagesLogged("Clear").back(), "Stage 006");
  panel.OnClickRV();
  EXPECT_EQ(MediationSdk::showingFormat(), AdFormat::Rewarded);
  w.Seconds(1.1);
  w.Tap(*MediationSdk::closeButton()->GetComponent<RectTransform>());
  w.Seconds(1);
  panel.OnClickIS();
  EXPECT_EQ(MediationSdk::showingFormat(), AdFormat::Interstitial) << "the gate's interval is 0";
  // The panel's five buttons are on screen, under the test ads.
  for (const char* label : {"IS", "RV", "Banner", "Try stage", "Clear stage"}) {
    GameObject* button = Engine::Current()->Find(label);
    ASSERT_NE(button, nullptr) << label;
    EXPECT_NE(button->GetComponent<Button>(), nullptr);
  }
}
