// The start screen, option panel and switches, cannon HUD, fail screen and the interstitial
// opportunities, on the real HUD over the small stage scene.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/presentation/hud_fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::testing::HudOptions;
using ballgate::testing::HudWorld;
using ballgate::testing::Tries;

namespace {
// Read straight from the SDK's running stats. The tests compare it with absolute counts, so each
// HudWorld has to start from zero.
int Impressions() { return mediation::MediationSdk::stats().interstitialImpressions; }
// Requests the interval gate forwarded (each logs the time since the last reset).
std::size_t Requests(const Log::Capture& log) {
  return static_cast<std::size_t>(std::count_if(log.lines().begin(), log.lines().end(), [](const LogLine& l) {
    // rfind with position 0 can only match at the very start of the message, so this is a prefix
    // test that ignores the logged time after it.
    return l.message.rfind("====Interval  ", 0) == 0;
  }));
}
// Reads the mark's own active flag, so the answer is the switch's setting even if a parent of the
// switch is hidden.
bool MarkShown(const Ref<Transform>& sw) { return sw->GetChild(0)->gameObject().activeSelf(); }
// The panel's height tells its state: 500 is closed, 0 is fully open, and a value in between is a
// running slide.
float PanelY(const UIManager& ui) { return ui.optionBody->anchoredPosition().y; }
}  // namespace

// Each case stores its values before the scene is built and then reads the HUD after the Start
// frame, without any input, so what is checked is what a launch makes of the stored progress.
TEST(StartScreenTest, LaunchTextsFollowTheStoredProgress) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> prefs;
    const char* cost;
    const char* level;
    bool audio, haptic;
  };
  // The level counts upgrades from one and each upgrade adds 200 to the price of 300. Twelve balls
  // are seven more than the starting five, which gives level 8 and 300 + 7 x 200 = 1700. At twenty
  // balls the price text is empty even though 3300 is stored, and a negative price falls back to
  // 300.
  const Case cases[] = {
      {"first launch", {}, "300", "级1", true, true},
      {"seven upgrades", {{"StartBallCount", 12}, {"UpradeCost", 1700}}, "1700", "级8", true, true},
      {"at the cap", {{"StartBallCount", 20}, {"UpradeCost", 3300}}, "", "Level MAX", true, true},
      {"a stored price out of range", {{"UpradeCost", -50}}, "300", "级1", true, true},
      {"switches stored off", {{"IsAudio", 1}, {"IsHaptic", 1}}, "300", "级1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HudWorld w(HudOptions().Stored(c.prefs));
    UIManager& ui = *w.ui;
    EXPECT_EQ(HudWorld::Str(ui.upgradeCostText), c.cost);
    EXPECT_EQ(HudWorld::Str(ui.upgradeLevelText), c.level);
    EXPECT_EQ(HudWorld::Str(ui.totalGemText), "0");
    // The stored switches are inverted: 1 means off, and a missing key means on, as the first case
    // shows.
    EXPECT_EQ(ui.isAudio, c.audio);
    EXPECT_EQ(MarkShown(ui.audioBtn), c.audio);
    EXPECT_EQ(ui.isHaptic, c.haptic);
    EXPECT_EQ(MarkShown(ui.hapticBtn), c.haptic);
    EXPECT_EQ(HapticManager::instance->isOn, c.haptic) << "a relaunch keeps haptics off";
    // The start screen shows; everything else waits.
    for (const Ref<GameObject>& shown : {ui.tutorialSet, ui.optionBtn, ui.upgradeBtn, ui.gemSet, ui.cpIcon, ui.startStageSet}) {
      EXPECT_TRUE(HudWorld::Shown(shown)) << shown->name();
    }
    for (const Ref<GameObject>& hidden : {ui.endingSet, ui.failSet, ui.bulletCountSet, ui.fireGuide}) {
      EXPECT_FALSE(HudWorld::Shown(hidden)) << hidden->name();
    }
    for (const Ref<Image>& hidden : {ui.flashImage}) {
      EXPECT_FALSE(HudWorld::Shown(hidden)) << hidden->name();
    }
    EXPECT_FALSE(HudWorld::Shown(ui.targetPoint));
    // Shown looks only at active flags, so the scale of zero that keeps these two invisible needs
    // its own check.
    EXPECT_EQ(ui.nextBtn->localScale(), Vector3(0.f));
    EXPECT_EQ(ui.endingGem->localScale(), Vector3(0.f));
    EXPECT_FALSE(ui.isUpgrade) << "no gems yet";
    // Sprite 1 is the look of an upgrade that cannot be bought. With no gems stored, every case
    // starts with it.
    EXPECT_EQ(ui.upgradeBtn->GetComponent<Image>()->sprite(), ui.upgradeImgs[1]);
  }
}

// The swipe tutorial shows on every start screen until a first ball has passed a gate, and never
// again after, across a relaunch; the start screen names the stage about to be played.
TEST(StartScreenTest, TheSwipeTutorialShowsUntilAFirstGatePassAndTheStageIsNamed) {
  {
    HudWorld w;
    UIManager& ui = *w.ui;
    EXPECT_TRUE(HudWorld::Shown(ui.tutorialSet));
    EXPECT_TRUE(HudWorld::Shown(ui.startStageSet));
    // The text counts from one while the stage number counts from zero, so stage 0 reads STAGE 1.
    EXPECT_EQ(HudWorld::Str(ui.startStageText), "STAGE 1");
    ui.OffStartUI();
    EXPECT_FALSE(HudWorld::Shown(ui.startStageSet)) << "gone with the rest of the start screen";
    CustomEventManager::instance->OnResetStage();  // failed before any gate
    EXPECT_TRUE(HudWorld::Shown(ui.tutorialSet)) << "nothing passed yet: shown again";

    // A ball through the plus gate of the placed segment (the real gate's contact).
    ui.OffStartUI();
    // The path relies on the order of children in the track: first group of the second child, and
    // the plus gate first in that group. The assert on its state stops the test if that order
    // changes.
    Transform& group = *WallRotator::instance->transform().GetChild(1)->GetChild(0);
    WallState* plus = group.GetChild(0)->gameObject().GetComponent<WallState>();
    ASSERT_TRUE(plus && plus->myState == WallState::State::plus);
    BallState* ball = BallPoolingManager::instance->GetBall();
    ASSERT_TRUE(ball);
    ball->gameObject().SetActive(true);
    // The contact is called directly, so the result does not depend on a ball really rolling into
    // the gate.
    plus->OnTriggerEnter(*ball->myCol);
    EXPECT_EQ(Prefs::GetInt(UIManager::kTutorialKey, 0), 1) << "stored like the audio switch";
    CustomEventManager::instance->OnResetStage();
    EXPECT_FALSE(HudWorld::Shown(ui.tutorialSet));
    EXPECT_TRUE(HudWorld::Shown(ui.startStageSet));
    StageManager::instance->StageLevelUp();
    ui.OnStartUI();
    EXPECT_EQ(HudWorld::Str(ui.startStageText), "STAGE 2");
  }
  // The first world is gone by now, as both would share the static instance pointers. The key is
  // seeded by hand, so this part checks that a stored 1 is honoured, not that the write above
  // reached a file.
  HudWorld relaunch(HudOptions().Stored({{UIManager::kTutorialKey, 1}}));
  EXPECT_FALSE(HudWorld::Shown(relaunch.ui->tutorialSet)) << "learnt once, for good";
  EXPECT_TRUE(HudWorld::Shown(relaunch.ui->startStageSet));
}

TEST(StartScreenTest, OptionPanelSlidesAndQuickPressesTurnItAround) {
  struct Case {
    int presses;  // 0.1 s apart, half way through each slide
    float endY;
  };
  // Every press reverses the direction, so an odd number of presses ends open at 0 and an even
  // number ends closed at 500.
  for (const Case c : {Case{1, 0.f}, Case{2, 500.f}, Case{3, 0.f}}) {
    SCOPED_TRACE(c.presses);
    HudWorld w;
    UIManager& ui = *w.ui;
    EXPECT_EQ(PanelY(ui), 500.f);
    for (int i = 0; i < c.presses; ++i) {
      const float before = PanelY(ui);
      w.Tap(*ui.optionBtn);
      w.engine.Step(1);
      // Only the tap's frame and one more step have passed. A slide restarted from either end
      // instead of the current height would jump by far more than 60 of the 500 units.
      EXPECT_LT(std::abs(PanelY(ui) - before), 60.f) << "each slide starts from where the panel is";
      w.Seconds(0.1);
      EXPECT_GT(PanelY(ui), 1.f);
      EXPECT_LT(PanelY(ui), 499.f) << "half way";
    }
    // Long enough for the last slide to finish, after which the position is exact and the tween
    // handle is no longer active.
    w.Seconds(0.3);
    EXPECT_EQ(PanelY(ui), c.endY);
    EXPECT_EQ(ui.isOption, c.endY == 0.f);
    EXPECT_FALSE(ui.optionBodyTw.IsActive());
  }
}

TEST(StartScreenTest, StartingToPlayClosesThePanelAtOnce) {
  for (const double openFor : {0.5, 0.1}) {  // open, or still sliding in
    SCOPED_TRACE(openFor);
    HudWorld w;
    UIManager& ui = *w.ui;
    w.Tap(*ui.optionBtn);
    w.Seconds(openFor);
    ui.OffStartUI();
    // Read with no frame in between, so the panel has to be put back directly and not by another
    // slide.
    EXPECT_EQ(PanelY(ui), 500.f);
    EXPECT_FALSE(ui.isOption);
    w.Seconds(0.5);
    EXPECT_EQ(PanelY(ui), 500.f) << "a slide that was still running does not carry it back in";
    for (const Ref<GameObject>& hidden : {ui.tutorialSet, ui.optionBtn, ui.upgradeBtn, ui.gemSet, ui.cpIcon}) {
      EXPECT_FALSE(HudWorld::Shown(hidden)) << hidden->name();
    }
  }
}

TEST(StartScreenTest, SwitchesStoreAndShowTheirSetting) {
  HudWorld w;
  UIManager& ui = *w.ui;
  w.Tap(*ui.optionBtn);
  // Tap aims at the element's current screen rectangle, so the slide has to be over before the
  // switches are pressed.
  w.Seconds(0.3);

  w.Tap(*ui.audioBtn);
  EXPECT_FALSE(ui.isAudio);
  EXPECT_FALSE(MarkShown(ui.audioBtn));
  // The stored value is the opposite of the flag: switching off writes 1, switching on again
  // writes 0.
  EXPECT_EQ(Prefs::GetInt("IsAudio"), 1);
  w.Tap(*ui.hapticBtn);
  EXPECT_FALSE(ui.isHaptic);
  EXPECT_FALSE(MarkShown(ui.hapticBtn));
  EXPECT_EQ(Prefs::GetInt("IsHaptic"), 1);
  // The haptic switch has to reach the manager at once, not only the stored value that the next
  // launch reads.
  EXPECT_FALSE(HapticManager::instance->isOn);

  w.Tap(*ui.audioBtn);
  w.Tap(*ui.hapticBtn);
  EXPECT_TRUE(ui.isAudio && ui.isHaptic);
  EXPECT_TRUE(MarkShown(ui.audioBtn) && MarkShown(ui.hapticBtn));
  EXPECT_EQ(Prefs::GetInt("IsAudio"), 0);
  EXPECT_EQ(Prefs::GetInt("IsHaptic"), 0);
  EXPECT_TRUE(HapticManager::instance->isOn);
}

// The HUD's own hands move while their screens show: the start-screen hand sweeps, the fire
// guide's hand walks its tapping path, and both stand still once hidden.
TEST(TutorialHudTest, TheStartAndFireGuideHandsMoveWhileShown) {
  HudWorld w;
  UIManager& ui = *w.ui;
  struct Hand {
    const char* what;
    RectTransform* rect;
  };
  ui.OnCannonUI();  // the fire guide shows beside the start screen
  ASSERT_TRUE(HudWorld::Shown(ui.tutorialSet) && HudWorld::Shown(ui.fireGuide));
  const Hand hands[] = {
      {"start screen", ui.tutorialSet->transform().Find("hand")->gameObject().GetComponent<RectTransform>()},
      {"fire guide", ui.fireGuide->transform().GetChild(0)->gameObject().GetComponent<RectTransform>()},
  };
  for (const Hand& h : hands) {
    SCOPED_TRACE(h.what);
    std::vector<Vector3> seen;
    for (int k = 0; k < 8; ++k) {
      seen.push_back(h.rect->transform().localPosition());
      w.Seconds(0.25);
    }
    float travelled = 0.f;
    // Adds up the steps between samples instead of comparing the first with the last, so a hand
    // that has come back to where it began still counts as moving.
    for (std::size_t i = 1; i < seen.size(); ++i) travelled += glm::length(seen[i] - seen[i - 1]);
    EXPECT_GT(travelled, 40.f) << "the hand moves";
  }
  EXPECT_NEAR(hands[0].rect->anchoredPosition().y, -80.f, 1e-3f) << "the sweep is sideways";

  ui.OffStartUI();
  ui.StartBulletCounting();  // the first tap hides the guide
  for (const Hand& h : hands) {
    SCOPED_TRACE(h.what);
    // Taken after both screens were hidden, so any later difference comes from an animation that
    // is still running.
    const Vector3 at = h.rect->transform().localPosition();
    w.Seconds(0.5);
    EXPECT_EQ(h.rect->transform().localPosition(), at) << "hidden, it stands still";
  }
}

TEST(CannonHudTest, ReticleFollowsTheAimPointAndTheCounterShows) {
  HudWorld w;
  UIManager& ui = *w.ui;
  // Projects the aim point through the main camera and compares x and y only, as depth means
  // nothing to a reticle on the screen.
  auto reticleAt = [&] {
    const Vector3 p = ui.targetPoint->position();
    const Vector3 want = Camera::main()->WorldToScreenPoint(w.aim->position());
    return std::abs(p.x - want.x) < 0.01f && std::abs(p.y - want.y) < 0.01f;
  };
  EXPECT_TRUE(reticleAt()) << "it follows while hidden too";
  w.aim->SetPosition({-1.5f, 3.f, 95});
  w.engine.Step(1);
  EXPECT_TRUE(reticleAt());

  ui.SetBullet(12);
  ui.OnCannonUI();
  EXPECT_TRUE(HudWorld::Shown(ui.targetPoint) && HudWorld::Shown(ui.bulletCountSet) && HudWorld::Shown(ui.fireGuide));
  EXPECT_EQ(HudWorld::Str(ui.bulletCountText), "12");
  Image& reticle = *ui.targetPoint->GetComponent<Image>();
  // Alpha tells the two looks apart: 100 while the cannon waits for the first tap, 255 while it
  // fires, and 100 again once the cannon HUD is off.
  EXPECT_EQ(Color32(reticle.color()).a, 100);
  ui.StartBulletCounting();
  EXPECT_FALSE(HudWorld::Shown(ui.fireGuide));
  EXPECT_EQ(Color32(reticle.color()).a, 255);
  // Kept from the firing look, to show that going back to the waiting look changes the alpha and
  // leaves the colour alone.
  const Color32 rgb(reticle.color());
  ui.OffCannonUI();
  EXPECT_FALSE(HudWorld::Shown(ui.targetPoint) || HudWorld::Shown(ui.bulletCountSet));
  const Color32 after(reticle.color());
  EXPECT_EQ(after.a, 100);
  EXPECT_TRUE(after.r == rgb.r && after.g == rgb.g && after.b == rgb.b);
}

TEST(CannonHudTest, CounterDrainsToExactlyZero) {
  HudWorld w;
  UIManager& ui = *w.ui;
  // Normal firing: one per shot.
  ui.SetBullet(3);
  std::vector<std::string> shown;
  // One shot more than there are bullets: the fourth must leave the text at 0 and not go to -1.
  for (int i = 0; i < 4; ++i) {
    ui.BulletCounting(1);
    shown.push_back(HudWorld::Str(ui.bulletCountText));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "1", "0", "0"}));

  // Fast mode from 120: 50 shots of 120 x 0.02.
  ui.SetBullet(120);
  shown.clear();
  for (int i = 1; i <= 50; ++i) {
    // Each shot takes 2.4, a fraction that the counter has to carry from shot to shot. Rounding
    // every step to 2 would leave 20 bullets after the fiftieth.
    ui.BulletCounting(120 * 0.02f);
    shown.push_back(HudWorld::Str(ui.bulletCountText));
    const int value = std::stoi(shown.back());
    EXPECT_GE(value, 0);
    // The text is a whole number and the true count is not, so they may differ by up to one.
    EXPECT_LE(std::abs(value - (120.0 - 2.4 * i)), 1.0) << "shot " << i;
  }
  // The true counts are 117.6, 115.2 and 112.8, so the text drops the fraction instead of rounding
  // it.
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3), (std::vector<std::string>{"117", "115", "112"}));
  // Fifty float subtractions may not cancel 120 exactly, yet the last shot has to show 0.
  EXPECT_EQ(shown.back(), "0");
}

TEST(InterstitialTest, AskedForOnlyFromTheThirdStageWhenTheGateIsOpenAndOneIsLoaded) {
  struct Case {
    int stage;
    bool gateOpen, loaded;
    bool asked;
  };
  // Stage numbers count from zero, so 2 is the third stage and the first one that asks. The last
  // two cases are late enough but miss one condition each: a closed gate, then no loaded ad.
  const Case cases[] = {{0, true, true, false}, {1, true, true, false}, {2, true, true, true},
                        {6, true, true, true},  {4, false, true, false}, {4, true, false, false}};
  enum Place { Ending, Fail, Retry };
  for (const Case& c : cases) {
    for (Place place : {Ending, Fail, Retry}) {
      SCOPED_TRACE("stage " + std::to_string(c.stage) + " place " + std::to_string(place));
      HudWorld w(HudOptions().Stage(c.stage));
      UIManager& ui = *w.ui;
      w.InterstitialsReady(c.loaded);
      // Has to follow InterstitialsReady, which opens the gate by setting lastShown far into the
      // past.
      if (!c.gateOpen) w.gate->lastShown = Time::realtimeSinceStartup;
      switch (place) {
        case Ending: ui.OnEndingSet(); break;
        case Fail: ui.OnFailUI(); break;
        case Retry:
          // The fail screen is switched on by hand because OnFailUI would make a request of its
          // own, and the count could not be put down to the retry press.
          ui.failSet->SetActive(true);
          ui.FailBtn();
          break;
      }
      EXPECT_EQ(Impressions(), c.asked ? 1 : 0);
      if (place == Ending) {
        // Stage 1 shows the order: the ending raises it to 2, a stage that would ask, and still
        // nothing is asked.
        EXPECT_EQ(StageManager::instance->GetStageNum(), c.stage + 1) << "tested before the level-up";
      }
      // Left out when an ad was asked for, because the retry then waits and the fail screen is
      // still up.
      if (place == Retry && !c.asked) {
        EXPECT_FALSE(HudWorld::Shown(ui.failSet)) << "retried at once";
      }
    }
  }
}

TEST(InterstitialTest, NothingIsAskedWhileTheAdsSlotsAreEmpty) {
  // Stage 4 is late enough to ask, so only the empty slots can be the reason that the retry goes
  // straight through.
  HudWorld w(HudOptions().Stage(4).NoAds());
  UIManager& ui = *w.ui;
  ui.OnFailUI();
  EXPECT_TRUE(HudWorld::Shown(ui.failSet));
  w.Tap(*ui.failSet->transform().Find("retryBtn"));
  EXPECT_FALSE(HudWorld::Shown(ui.failSet));
  EXPECT_TRUE(HudWorld::Shown(ui.tutorialSet));
}

TEST(FailScreenTest, RetryWhoseInterstitialShowsNothingStillRetries) {
  HudOptions o = HudOptions().Stage(3);
  o.network.displayFailure = 1;  // every show fails: a request shows nothing
  HudWorld w(o);
  UIManager& ui = *w.ui;
  Transform& retry = *ui.failSet->transform().Find("retryBtn");
  // Has to exist before the first request, since Requests counts only the lines this capture has
  // seen.
  Log::Capture log;
  w.InterstitialsReady();
  // InterstitialsReady has put lastShown at -1000, so the gate is open even with 60 seconds. Once
  // a close restarts the interval, it stays shut for the rest of the test.
  w.gate->interval = 60;
  ui.OffStartUI();
  ui.OnFailUI();
  ASSERT_EQ(Requests(log), 1u);
  const std::size_t tries = Tries();

  // The press still retries, a moment later.
  w.engine.Step(2);  // the failed display reloads the interstitial
  w.Tap(retry);
  // A second request gets through because a failed display does not restart the interval.
  EXPECT_EQ(Requests(log), 2u);
  EXPECT_TRUE(HudWorld::Shown(ui.failSet));
  w.Tap(retry);
  EXPECT_EQ(Requests(log), 2u) << "one request per wait";
  w.Seconds(UIManager::kRetryGrace);
  EXPECT_FALSE(HudWorld::Shown(ui.failSet));
  EXPECT_TRUE(HudWorld::Shown(ui.tutorialSet));
  // Two presses were made during the wait, but they lead to a single reset.
  EXPECT_EQ(Tries(), tries + 1) << "the stage was reset once";
  EXPECT_EQ(Impressions(), 0);

  // An interstitial that does show keeps the fail screen and pauses the game while it is up; its
  // close restarts the interval, so the next press retries.
  mediation::MediationSdk::Configure(HudOptions::InstantNetwork());
  w.engine.Step(2);
  ui.OffStartUI();
  ui.OnFailUI();
  EXPECT_EQ(Impressions(), 1);
  w.engine.Frame();  // the displayed event
  EXPECT_EQ(Time::timeScale, 0.f);
  w.Seconds(2);
  EXPECT_TRUE(HudWorld::Shown(ui.failSet));
  ASSERT_TRUE(w.CloseAd());
  EXPECT_EQ(Time::timeScale, 1.f);
  // The close has restarted the 60 second interval, so the next press finds the gate shut and
  // retries without a wait.
  EXPECT_FALSE(w.gate->TimeCheck());
  w.Tap(retry);
  EXPECT_FALSE(HudWorld::Shown(ui.failSet)) << "the next press retries";
  EXPECT_EQ(Tries(), tries + 2);
}

TEST(InterstitialTest, WhileOneIsShownTheEndingTimersStandStill) {
  HudWorld w(HudOptions().Stage(2));
  UIManager& ui = *w.ui;
  w.InterstitialsReady();
  ui.OnEndingSet();
  ASSERT_EQ(Impressions(), 1);
  w.engine.Frame();  // the displayed event
  EXPECT_EQ(Time::timeScale, 0.f);
  // Longer than the ending's 1 s wait but shorter than the 3 s before the close button, so the ad
  // is still up when the ending is checked.
  w.Seconds(2.5);
  EXPECT_FALSE(HudWorld::Shown(ui.endingSet)) << "the 1 s wait stands still";
  ASSERT_TRUE(w.CloseAd()) << "the close button comes after 3 s of real time";
  EXPECT_EQ(Time::timeScale, 1.f);
  // Just over the whole wait, counted in game time that runs again only after the close.
  w.Seconds(1.05);
  EXPECT_TRUE(HudWorld::Shown(ui.endingSet));
}
