// The mediation SDK stand-in: initialising, the test network's loads, fill, failures and revenue,
// the test ad cards as a player sees and taps them, and the banner.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "sdk/mediation_settings.hpp"
#include "sdk/settings.hpp"
#include "tests/sdk/sdk_fixture.hpp"
#include "tests/support/temp_dir.hpp"

using namespace sdk_testing;

namespace {

// The topmost UI element under a point, or null.
const RaycastResult* TopHit(Vector2 p) {
  // The list starts with the topmost hit. The result points into that list, so use it before the
  // next raycast.
  const auto& hits = EventSystem::RaycastAll(p);
  return hits.empty() ? nullptr : &hits.front();
}

// Whether some text on screen reads exactly `text`.
bool OnScreen(const std::string& text) {
  // Looks at enabled canvases only and compares the whole string, so a label that merely contains
  // the text does not count.
  for (Canvas* c : Canvas::enabledCanvases()) {
    std::vector<Text*> texts;
    c->gameObject().GetComponentsInChildren<Text>(texts);
    for (Text* t : texts) {
      if (t->text() == text) return true;
    }
  }
  return false;
}

}  // namespace

TEST(MediationSdkTest, InitialisesAFrameLaterOnlyWithAValidKey) {
  struct Case {
    std::string key;
    bool initialises;
  };
  const std::string valid = kValidKey;
  // Each bad key breaks one rule: empty, one character short, the right length but with a
  // character that is not allowed, and one character too long.
  const Case cases[] = {{valid, true},
                        {"", false},
                        {valid.substr(1), false},
                        {valid.substr(1) + "!", false},
                        {valid + "x", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A new world for each key, so the event count starts from zero and no earlier initialisation
    // carries over.
    SdkWorld w;
    Log::Capture log;
    MediationSdk::SetSdkKey(c.key);
    MediationSdk::InitializeSdk();
    EXPECT_FALSE(MediationSdk::IsInitialized()) << "never inside the call";
    w.engine.Step(3);
    EXPECT_EQ(MediationSdk::IsInitialized(), c.initialises);
    EXPECT_EQ(w.Count("SdkInitialized"), c.initialises ? 1 : 0);
    EXPECT_EQ(log.Count(LogLevel::Error), c.initialises ? 0u : 1u);
    // The empty key is left out because an empty string is found in every message. For the others
    // the first 20 characters are enough to show a leak.
    if (!c.key.empty()) {
      for (const LogLine& l : log.lines()) EXPECT_EQ(l.message.find(c.key.substr(0, 20)), std::string::npos) << "the key is never logged";
    }
  }
  // A run whose settings could not be read has no ads at all.
  SdkWorld w;
  Log::Capture log;
  MediationSdk::Disable("settings.json: ads.fill: must be from 0 to 1");
  // Initialise uses the valid key here, so only the Disable call before it can be the reason for
  // the refusal.
  EXPECT_FALSE(w.Initialise());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Mediation SDK: ads are off in this run (settings.json: ads.fill: must be from 0 to 1)"));
}

TEST(TestNetworkTest, LoadTimeFillDisplayFailureAndRevenueAreItsSettings) {
  struct Case {
    const char* what;
    double fill, displayFailure;
    const char* loadEvent;
    const char* showEvent;
  };
  // The three cases end differently: an impression, a show with nothing loaded, and a loaded ad
  // that does not display. The last two share a show event and are told apart by the error code.
  const Case cases[] = {
      {"fills and displays", 1, 0, "InterstitialLoaded", "InterstitialDisplayed"},
      {"no fill", 0, 0, "InterstitialLoadFailed", "InterstitialDisplayFailed"},
      {"fails to display", 1, 1, "InterstitialLoaded", "InterstitialDisplayFailed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from the settings without chance and puts in 0 or 1 for both rates, so each outcome
    // is certain whatever the seed.
    TestNetworkSettings n = Certain(1.5);
    n.fill = c.fill;
    n.displayFailure = c.displayFailure;
    n.revenueMin = 0.004;
    n.revenueMax = 0.005;
    SdkWorld w(n);
    ASSERT_TRUE(w.Initialise());
    const double asked = Time::realtimeSinceStartup;
    MediationSdk::LoadInterstitial("is-1");
    // The two waits stand on either side of the load time: nothing at 1.45 s, the event by 1.55 s.
    w.Seconds(1.45);
    EXPECT_EQ(w.Count(c.loadEvent), 0) << "1.5 s of loading";
    w.Seconds(0.1);
    ASSERT_EQ(w.Count(c.loadEvent), 1);
    // Events come from frames, so the load may be heard up to one frame of 1/60 s after the 1.5 s
    // are over.
    EXPECT_NEAR(w.Last(c.loadEvent)->at - asked, 1.5, 1.0 / 60 + 1e-9);
    EXPECT_EQ(MediationSdk::IsInterstitialReady("is-1"), c.fill == 1);
    EXPECT_FALSE(MediationSdk::IsInterstitialReady("other"));
    if (c.fill == 0) {
      EXPECT_EQ(w.Last(c.loadEvent)->error.code, kErrorNoFill);
    }

    // Called in the no-fill case as well: showing an ad that is not ready must answer with a
    // failure event.
    MediationSdk::ShowInterstitial("is-1", "IS");
    EXPECT_EQ(w.Count(c.showEvent), 0) << "delivered from the frame, not from inside the call";
    w.engine.Frame();
    ASSERT_EQ(w.Count(c.showEvent), 1);
    // Refers into the recorder's list, so no further frame may run while it is in use: a new event
    // could move the entries.
    const Heard& shown = *w.Last(c.showEvent);
    EXPECT_EQ(shown.ad.adUnitIdentifier, "is-1");
    EXPECT_EQ(shown.ad.networkName, "Test Network");
    EXPECT_EQ(shown.ad.placement, "IS");
    EXPECT_FALSE(MediationSdk::IsInterstitialReady("is-1")) << "a show uses the ad up";
    const bool displayed = std::string(c.showEvent) == "InterstitialDisplayed";
    EXPECT_EQ(w.Count("InterstitialRevenuePaid"), displayed ? 1 : 0) << "revenue only for an impression";
    EXPECT_EQ(MediationSdk::IsShowingFullscreenAd(), displayed);
    if (displayed) {
      EXPECT_GE(shown.ad.revenue, 0.004);
      EXPECT_LE(shown.ad.revenue, 0.005);
      EXPECT_EQ(w.Last("InterstitialRevenuePaid")->ad.revenue, shown.ad.revenue);
      // The world has shown a single ad, so the total must equal that ad's revenue.
      EXPECT_DOUBLE_EQ(MediationSdk::stats().revenueUSD, shown.ad.revenue);
    } else {
      EXPECT_EQ(shown.error.code, c.fill == 0 ? kErrorNotReady : kErrorDisplayFailed);
    }
  }
}

TEST(TestNetworkTest, TheDefaultsFillNineInTenAndASeedReplaysTheSameAds) {
  auto run = [](std::uint64_t seed) {
    TestNetworkSettings n;  // the defaults: 1.5 s, 90 % fill, 2 % display failures
    n.seed = seed;
    SdkWorld w(n);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // lambda that returns one.
    EXPECT_TRUE(w.Initialise());
    std::vector<double> outcomes;  // revenue of each fill, -1 for no fill
    for (int i = 0; i < 300; ++i) {
      MediationSdk::LoadRewardedAd("rv-1");
      w.Seconds(1.5);
      const Heard* loaded = w.Last("RewardedLoaded");
      // Last may be null while nothing has filled yet, so it is read only when an ad is ready.
      // Then the newest loaded event is the one of this round.
      outcomes.push_back(MediationSdk::IsRewardedAdReady("rv-1") ? loaded->ad.revenue : -1.0);
      // Clears the ad before the next round; otherwise a fill left over from this round could pass
      // for the result of a later load that had none.
      MediationSdk::ExpireLoadedAds();
    }
    return outcomes;
  };
  const std::vector<double> a = run(11), b = run(11), c = run(12);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  const auto fills = std::count_if(a.begin(), a.end(), [](double r) { return r >= 0; });
  // At 90 % the mean is 270 of 300 with a deviation of about 5.2, so the accepted 256 to 289 leave
  // nearly three deviations below and more above. With a fixed seed the count does not vary
  // between runs.
  EXPECT_GT(fills, 255);
  EXPECT_LT(fills, 290);
  for (double r : a) {
    if (r >= 0) {
      EXPECT_TRUE(r >= 0.002 && r <= 0.02) << r;
    }
  }
}

TEST(InterstitialCardTest, TakesEveryTouchAndOffersCloseAfterThreeSeconds) {
  SdkWorld w;
  ASSERT_TRUE(w.Initialise());
  MediationSdk::LoadInterstitial("is-unit-42");
  // The default world loads in 0 s, so one frame is enough to make the ad ready.
  w.engine.Frame();
  MediationSdk::ShowInterstitial("is-unit-42");
  w.engine.Frame();
  ASSERT_TRUE(MediationSdk::IsShowingFullscreenAd());
  EXPECT_TRUE(OnScreen("Test ad"));
  EXPECT_TRUE(OnScreen("Interstitial"));
  EXPECT_TRUE(OnScreen("Ad unit  is-unit-42"));
  EXPECT_TRUE(OnScreen("Network  Test Network"));
  const float W = static_cast<float>(Screen::width), H = static_cast<float>(Screen::height);
  // Two opposite corners, the middle and a third corner: the card has to cover the screen to its
  // edges, not only its visible panel.
  for (Vector2 p : {Vector2{1, 1}, Vector2{W - 2, H - 2}, Vector2{W * 0.5f, H * 0.5f}, Vector2{W - 2, 1}}) {
    const RaycastResult* hit = TopHit(p);
    ASSERT_NE(hit, nullptr);
    EXPECT_GE(hit->sortOrder, 30000) << "above every screen";
  }

  // The two taps below run a frame each, so the clock stands near 2.93 s after them, still under 3
  // s. The wait of 0.1 s that follows takes it to about 3.03 s.
  w.Seconds(2.9);
  EXPECT_EQ(MediationSdk::closeButton(), nullptr);
  w.TapAt({W - 60, H - 60});  // where the close button will be
  EXPECT_TRUE(MediationSdk::IsShowingFullscreenAd());
  w.TapAt({W * 0.5f, H * 0.5f});
  // The count covers both taps, so the earlier one in the corner must not have been taken as a
  // click.
  EXPECT_EQ(w.Count("InterstitialClicked"), 1) << "a tap on the card is a click";
  w.Seconds(0.1);
  Button* close = MediationSdk::closeButton();
  ASSERT_NE(close, nullptr);
  w.Tap(*close->GetComponent<RectTransform>());
  EXPECT_FALSE(MediationSdk::IsShowingFullscreenAd());
  EXPECT_EQ(w.Count("InterstitialHidden"), 1);
  EXPECT_EQ(w.Count("InterstitialDisplayed"), 1);
  EXPECT_EQ(w.Count("InterstitialRevenuePaid"), 1);
  EXPECT_EQ(TopHit({W * 0.5f, H * 0.5f}), nullptr) << "the screen is free again";
}

TEST(RewardedCardTest, TheBarRewardsAtFiveSecondsAndAnEarlierCloseGivesNone) {
  struct Case {
    double closeAt;  // seconds after the card opened
    bool rewarded;
  };
  // The times sit on the two thresholds: 0.95 and 1.0 around the close button, 4.9 and 5.0 around
  // the reward.
  for (const Case c : {Case{0.95, false}, Case{1.0, false}, Case{4.9, false}, Case{5.0, true}, Case{7.0, true}}) {
    SCOPED_TRACE(c.closeAt);
    SdkWorld w;
    ASSERT_TRUE(w.Initialise());
    MediationSdk::LoadRewardedAd("rv-unit");
    w.engine.Frame();
    MediationSdk::ShowRewardedAd("rv-unit");
    const double opened = Time::realtimeSinceStartup;
    // Stops at 2.5 s on the way to look at the bar. A case that closes earlier waits its whole
    // time here: 0.95 s stays 0.95 s.
    w.Seconds(std::min(c.closeAt, 2.5));
    if (c.closeAt >= 2.5) {
      const RectTransform& fill = *Engine::Current()->Find("fill")->GetComponent<RectTransform>();
      // Half of the bar is 350 units wide, and the 8 units of tolerance allow for the time of a
      // frame or so.
      EXPECT_NEAR(fill.size().x, 350.f, 8.f) << "the bar is half full at 2.5 s";
    }
    // The rest is taken from the clock and not from the numbers, so time already spent in whole
    // frames is not counted twice. For 7.0 it is about 4.5 s.
    w.Seconds(c.closeAt - (Time::realtimeSinceStartup - opened));
    EXPECT_EQ(w.Count("RewardedReceivedReward"), c.rewarded ? 1 : 0);
    Button* close = MediationSdk::closeButton();
    if (c.closeAt < 1.0) {
      EXPECT_EQ(close, nullptr) << "no close button before 1 s";
      continue;
    }
    ASSERT_NE(close, nullptr);
    w.Tap(*close->GetComponent<RectTransform>());
    EXPECT_EQ(w.Count("RewardedHidden"), 1);
    // Runs well past the five-second mark even for the close at 1.0 s, so a reward timer still
    // alive after the close would show up.
    w.Seconds(6);
    EXPECT_EQ(w.Count("RewardedReceivedReward"), c.rewarded ? 1 : 0) << "one reward at most, never after the close";
    EXPECT_EQ(MediationSdk::stats().rewardsGranted, c.rewarded ? 1 : 0);
  }
}

TEST(BannerTest, CreatedHiddenThenShownAtTheBottomCentreWhileLoaded) {
  SdkWorld w(Certain(1.5));
  ASSERT_TRUE(w.Initialise());
  MediationSdk::CreateBanner("bn-unit", BannerPosition::BottomCenter);
  // Longer than the 1.5 s load, so the ad is there and only the hidden state keeps it off the
  // screen.
  w.Seconds(2);
  EXPECT_EQ(w.Count("BannerLoaded"), 1);
  EXPECT_EQ(MediationSdk::bannerOnScreen(), nullptr) << "created hidden";
  EXPECT_EQ(w.Count("BannerRevenuePaid"), 0) << "no impression while hidden";

  MediationSdk::ShowBanner("bn-unit");
  // Read with no frame in between: a banner whose ad has loaded must appear inside the ShowBanner
  // call.
  const RectTransform* banner = MediationSdk::bannerOnScreen();
  ASSERT_NE(banner, nullptr);
  // The frame comes before the position and the revenue event are checked.
  w.engine.Frame();
  const Rect r = banner->screenRect();
  EXPECT_NEAR(r.x + r.width * 0.5f, Screen::width * 0.5f, 0.5f);
  // Screen y grows upwards, so the bottom edge is 0 and the top banner further down ends at the
  // screen's height.
  EXPECT_NEAR(r.y, 0.f, 0.5f);
  EXPECT_EQ(w.Count("BannerRevenuePaid"), 1);
  // It takes touches on itself only.
  EXPECT_NE(TopHit({Screen::width * 0.5f, r.y + r.height * 0.5f}), nullptr);
  EXPECT_EQ(TopHit({Screen::width * 0.5f, Screen::height * 0.5f}), nullptr);
  w.Tap(*banner);
  EXPECT_EQ(w.Count("BannerClicked"), 1);

  MediationSdk::HideBanner("bn-unit");
  EXPECT_EQ(MediationSdk::bannerOnScreen(), nullptr);

  // Shown before its ad has arrived: it appears when the ad does.
  MediationSdk::CreateBanner("bn-2", BannerPosition::TopCenter);
  MediationSdk::ShowBanner("bn-2");
  EXPECT_EQ(MediationSdk::bannerOnScreen(), nullptr);
  // The load takes 1.5 s from CreateBanner, so the banner must be up after 1.6 s without a second
  // ShowBanner.
  w.Seconds(1.6);
  ASSERT_NE(MediationSdk::bannerOnScreen(), nullptr);
  const Rect top = MediationSdk::bannerOnScreen()->screenRect();
  EXPECT_NEAR(top.y + top.height, static_cast<float>(Screen::height), 0.5f);
}

TEST(AdEventsTest, RegistrationsAccumulateAndDieWithTheirOwner) {
  SdkWorld w;
  int calls = 0;
  GameObject& owner = CreateGameObject("Owner");
  // The same owner registers twice, and neither registration replaces the other: one Raise makes
  // two calls.
  for (int i = 0; i < 2; ++i) AdEvents::InterstitialHidden().Add(owner, [&calls](std::string_view, const AdInfo&) { ++calls; });
  // Raise runs the handlers before it returns; the count is checked without a frame.
  AdEvents::InterstitialHidden().Raise("is", {});
  EXPECT_EQ(calls, 2);
  Destroy(owner);
  // The frame lets the destruction take effect before the event is raised again.
  w.engine.Frame();
  AdEvents::InterstitialHidden().Raise("is", {});
  EXPECT_EQ(calls, 2);
}

TEST(MediationSettingsTest, TheSettingsFileSetsTheTestNetworkOrNamesTheFaultyField) {
  struct Case {
    const char* text;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {R"({"ads": {"fill": 0.5, "loadSeconds": 0, "seed": 9, "network": "Other"}, "access": {"x": 1}})", ""},
      {R"({"access": {}})", ""},
      {R"({"ads": {"fill": 1.5}})", "settings.json: ads.fill: must be from 0 to 1, found 1.5"},
      {R"({"ads": {"fil": 0.5}})", "settings.json: ads.fil: unknown field"},
      {R"({"ads": {"loadSeconds": "fast"}})", "settings.json: ads.loadSeconds: must be a number, found a string"},
      {R"({"ads": {"seed": -1}})", "settings.json: ads.seed: must be from 0 to 999999, found -1"},
      {R"({"ads": {"network": ""}})", "settings.json: ads.network: must not be empty"},
      {R"({"ads": {"revenueMin": 0.5, "revenueMax": 0.1}})", "settings.json: ads.revenueMin: must not be above ads.revenueMax"},
      {R"({"ads": [1]})", "settings.json: ads: must be an object, found an array"},
      {R"({"ads": {"fill": 0.5, "fill": 0.6}})", "settings.json: "},
      {R"({"ads": )", "settings.json: "},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestNetworkSettings s;
    const std::string error = ParseMediationSettings(c.text, "settings.json", s);
    // The bare prefix marks the cases where the JSON itself is refused, a repeated key and a text
    // cut short. There only the start of the message is compared.
    if (std::string(c.error) == "settings.json: ") {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;  // the reader's own words for bad JSON
    } else {
      EXPECT_EQ(error, c.error);
    }
    // Only the case that names the network Other sets fields to compare. It leaves out
    // displayFailure to show that a missing field keeps its default.
    if (*c.error == 0 && std::string(c.text).find("Other") != std::string::npos) {
      EXPECT_EQ(s.fill, 0.5);
      EXPECT_EQ(s.loadSeconds, 0);
      EXPECT_EQ(s.seed, 9u);
      EXPECT_EQ(s.networkName, "Other");
      EXPECT_EQ(s.displayFailure, 0.02) << "the rest keep their defaults";
    }
  }
  // The file of the repository holds the defaults.
  SdkWorld w;
  // The world starts with Certain, which has no load time and no failures, so the matches below
  // show that the file's values were really applied.
  ASSERT_EQ(ApplyMediationSettings(sdk::ReadSettingsFile(std::filesystem::path(BALLGATE_SOURCE_ASSETS) / "settings.json").ads), "");
  const TestNetworkSettings& s = MediationSdk::settings();
  const TestNetworkSettings defaults;
  EXPECT_EQ(s.loadSeconds, defaults.loadSeconds);
  EXPECT_EQ(s.fill, defaults.fill);
  EXPECT_EQ(s.displayFailure, defaults.displayFailure);
  EXPECT_EQ(s.revenueMin, defaults.revenueMin);
  EXPECT_EQ(s.revenueMax, defaults.revenueMax);
  // A directory where the file belongs: said so, and no ads.
  Log::Capture log;
  EXPECT_NE(ApplyMediationSettings(sdk::ReadSettingsFile(BALLGATE_SOURCE_ASSETS).ads), "");
  // The key is valid and the settings before were good, so the refusal comes from the failed read
  // alone.
  EXPECT_FALSE(w.Initialise());
}

// The file is read once for the ads and the analytics and social stand-ins alike; a fault in one
// part leaves the other's settings standing.
TEST(MediationSettingsTest, OneReadOfTheFileJudgesTheAdsAndTheServicesEachOnTheirOwn) {
  struct Case {
    const char* text;  // nullptr: no file
    bool adsPresent;
    const char* adsError;
    const char* servicesError;
  };
  // A fault in the ads leaves the services without an error and the other way round, while text
  // that is not JSON is an error for both. Such a file still counts as present.
  const Case cases[] = {
      {nullptr, false, "", ""},
      {R"({"ads": {"fill": 0.5}, "analytics": {"rotateBytes": 4096}})", true, "", ""},
      {R"({"ads": {"fill": 2}, "analytics": {"rotateBytes": 4096}})", true, "ads.fill: must be from 0 to 1", ""},
      {R"({"ads": {"fill": 0.5}, "social": {"initialises": true}})", true, "", "social.initialises: unknown field"},
      {R"({"ads": )", true, "settings.json: ", "settings.json: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    TempDir dir;
    const std::filesystem::path file = dir.path() / "settings.json";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // it is read.
    if (c.text) std::ofstream(file) << c.text;
    const sdk::SettingsFile read = sdk::ReadSettingsFile(file);
    EXPECT_EQ(read.ads.present, c.adsPresent);
    // An empty expectation demands no error at all; any other has to appear somewhere in the
    // message.
    auto matches = [](const std::string& error, const char* want) {
      return *want ? error.find(want) != std::string::npos : error.empty();
    };
    EXPECT_TRUE(matches(read.ads.error, c.adsError)) << read.ads.error;
    EXPECT_TRUE(matches(read.servicesError, c.servicesError)) << read.servicesError;
    if (read.ads.error.empty() && c.text) {
      EXPECT_EQ(read.ads.settings.fill, 0.5);
    }
    // The check for a null text must come before the string is built from it. The case with the
    // faulty fill also gets here, which shows the services' values survive a fault in the ads.
    if (read.servicesError.empty() && c.text && std::string(c.text).find("rotateBytes") != std::string::npos) {
      EXPECT_EQ(read.services.analytics.rotateBytes, 4096u);
    }
  }
}
