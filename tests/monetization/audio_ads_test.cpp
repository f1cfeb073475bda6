// The audio ad around the interstitials: offered after every other one closed, lost when none is
// available, muted while one is on screen and while the player has switched sound off; its button,
// its jingle and the game's sounds lowered under it; the SDK's key check and pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_system.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_system.hpp"
#include "monetization/odeeo_ads_manager.hpp"
#include "sdk/ad_events.hpp"

using namespace ballgate;
using namespace engine;

namespace {

struct AdsWorld {
  explicit AdsWorld(float fill = 1.f) {
    audioad::AudioAdSdk::settings().fill = fill;
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    audio = &engine.AddSystem<AudioSystem>();
    engine.BuildScene("Ads", [this](Scene&) { ads = &CreateGameObject("Monetization").AddComponent<OdeeoAdsManager>(); });
    engine.Step(4);  // started, and the SDK has initialised
  }
  ~AdsWorld() { audioad::AudioAdSdk::settings() = {}; }

  audioad::AudioAdUnit& unit() { return *ads->adUnit; }
  void Displayed() { mediation::AdEvents::InterstitialDisplayed().Raise("interstitial", {}); }
  void Hidden() { mediation::AdEvents::InterstitialHidden().Raise("interstitial", {}); }

  Engine engine;
  AudioSystem* audio = nullptr;
  Ref<OdeeoAdsManager> ads;
};

}  // namespace

TEST(AudioAdTest, OfferedAfterEveryOtherInterstitialAndMutedWhileOneIsOnScreen) {
  // D: an interstitial displayed, H: hidden, S: CustomShowAudioAd() called, W: the ad played out.
  struct Step {
    char what;
    float fill;  // the fill setting from this step on
    int adCount, shown;
    bool muted;
    bool showResult = false;  // for S
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"the first close shows it, the second does not",
       {{'D', 1, 0, 0, true}, {'H', 1, 1, 1, false}, {'W', 1, 1, 1, false}, {'D', 1, 1, 1, true}, {'H', 1, 2, 1, false},
        {'D', 1, 2, 1, true}, {'H', 1, 3, 2, false}}},
      {"none available at the first close: the offer is lost, the next comes at the third",
       {{'D', 0, 0, 0, true}, {'H', 0, 1, 0, false}, {'D', 1, 1, 0, true}, {'H', 1, 2, 0, false}, {'W', 1, 2, 0, false},
        {'D', 1, 2, 0, true}, {'H', 1, 3, 1, false}}},
      {"muted while displayed, whatever its state",
       {{'D', 1, 0, 0, true}, {'H', 1, 1, 1, false}, {'D', 1, 1, 1, true}, {'D', 1, 1, 1, true}, {'H', 1, 2, 1, false}}},
      {"shown directly only on even counts",
       {{'S', 1, 0, 1, false, true}, {'W', 1, 0, 1, false}, {'D', 1, 0, 1, true}, {'H', 1, 1, 2, false},
        {'W', 1, 1, 2, false}, {'S', 1, 1, 2, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdsWorld w;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i + 1) + " " + s.what);
      audioad::AudioAdSdk::settings().fill = s.fill;
      switch (s.what) {
        case 'D': w.Displayed(); break;
        case 'H': w.Hidden(); break;
        case 'S': EXPECT_EQ(w.ads->CustomShowAudioAd(), s.showResult); break;
        case 'W': w.engine.StepSeconds(4.0); break;
      }
      w.engine.Frame();
      EXPECT_EQ(w.ads->adCount, s.adCount);
      EXPECT_EQ(w.unit().shown(), s.shown);
      EXPECT_EQ(w.ads->audioAdsShown, s.shown);
      EXPECT_EQ(w.unit().isMuted(), s.muted);
    }
  }
}

TEST(AudioAdTest, NothingBeforeTheSdkIsUpAndAMalformedKeyKeepsItDown) {
  {
    Engine engine;
    engine.AddSystem<UISystem>();
    Ref<OdeeoAdsManager> ads;
    engine.BuildScene("Ads", [&](Scene&) { ads = &CreateGameObject("M").AddComponent<OdeeoAdsManager>(); });
    engine.Frame();  // started: the SDK is still initialising
    EXPECT_FALSE(audioad::AudioAdSdk::IsInitialized());
    EXPECT_FALSE(ads->CustomShowAudioAd());
    audioad::AudioAdSdk::OnApplicationPause(true);  // no target yet: ignored
    engine.Step(3);
    EXPECT_TRUE(audioad::AudioAdSdk::IsInitialized()) << "the build's key is well formed";
  }
  for (const char* key : {"", "4b7c0d2e-91fa-4e63-b8d5-c0a7f3e61b9", "4b7c0d2e91fa-4e63-b8d5-c0a7f3e61b92x",
                          "4b7c0d2e-91fa-4e63-b8d5-c0a7f3e61b9g", "4b7c0d2e-91fa-4e63-b8d5-c0a7f3e61b92-"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(audioad::AudioAdSdk::IsWellFormedKey(key));
    Engine engine;
    audioad::AudioAdSdk::Initialize(key);
    engine.Step(5);
    EXPECT_FALSE(audioad::AudioAdSdk::IsInitialized());
  }
  EXPECT_TRUE(audioad::AudioAdSdk::IsWellFormedKey("4B7C0D2E-91fa-4e63-b8d5-C0A7F3E61B92"));
}

TEST(AudioAdTest, ThePulsingButtonTopLeftTheJingleOverTheGameAndThePause) {
  AdsWorld w;
  audioad::AudioAdUnit& unit = w.unit();
  Mixer& mixer = w.audio->mixer();
  ASSERT_TRUE(w.ads->CustomShowAudioAd());
  w.engine.Frame();
  // Top left, 150 points down, 64 points wide (2.5 canvas units a point; half a pixel a unit here).
  const Rect r = unit.button()->GetComponent<RectTransform>()->screenRect();
  EXPECT_NEAR(r.x, 0.f, 0.5f);
  EXPECT_NEAR(r.y + r.height, 960.f - 150 * 2.5f * 0.5f, 6.f) << "pulsing a little";
  EXPECT_NEAR(r.width, 64 * 2.5f * 0.5f, 8.f);
  EXPECT_TRUE(unit.isPlaying());
  EXPECT_EQ(mixer.activeVoices(), 1);
  EXPECT_FLOAT_EQ(mixer.busGain(AudioBus::Game), 0.1f) << "the game's sounds faded under the jingle";

  w.Displayed();
  EXPECT_FLOAT_EQ(mixer.busGain(AudioBus::Game), 1.f) << "a muted ad lowers nothing";
  w.Hidden();
  EXPECT_FLOAT_EQ(mixer.busGain(AudioBus::Game), 0.1f);

  // Pause holds the jingle and the button where they are.
  w.ads->OnApplicationPause(true);
  EXPECT_TRUE(unit.isPaused());
  w.engine.StepSeconds(10.0);
  EXPECT_TRUE(unit.isPlaying());
  EXPECT_EQ(mixer.activeVoices(), 1);
  w.ads->OnApplicationPause(false);
  w.engine.StepSeconds(4.0);
  EXPECT_FALSE(unit.isPlaying());
  EXPECT_EQ(mixer.activeVoices(), 0);
  EXPECT_FALSE(unit.button()->gameObject().activeInHierarchy());
  EXPECT_FLOAT_EQ(mixer.busGain(AudioBus::Game), 1.f);
}

TEST(AudioAdTest, TheAudioSwitchKeepsItMutedAfterAnInterstitial) {
  AdsWorld w;
  w.ads->OnAudioSwitch(false);
  EXPECT_TRUE(w.unit().isMuted());
  w.Displayed();
  w.Hidden();
  EXPECT_EQ(w.unit().shown(), 1) << "still offered";
  EXPECT_TRUE(w.unit().isMuted()) << "but silent while sound is off";
  w.ads->OnAudioSwitch(true);
  EXPECT_FALSE(w.unit().isMuted());
}
