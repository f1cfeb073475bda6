#pragma once
// The small real stage scene of the game tests with the real HUD on top: input, UI, physics and
// tweens, the HUD from BuildHud, a camera and an aim point for the reticle, the haptic manager,
// and (unless asked not to) the ads manager over the real mediation SDK, the interval gate, the
// purchase manager and the review prompt. The SDK's test network fills every load at once and
// never fails a display unless a test says otherwise; only the banner is prepared by itself, so a
// test loads the full-screen formats when it wants them (AdsReady).
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/input/inject.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/ui_system.hpp"
#include "monetization/ads_manager.hpp"
#include "monetization/custom_review_manager.hpp"
#include "monetization/iap_manager.hpp"
#include "monetization/time_interstitial_shower.hpp"
#include "presentation/haptic_manager.hpp"
#include "presentation/hud_builder.hpp"
#include "sdk/ad_events.hpp"
#include "sdk/mediation.hpp"
#include "tests/game/fixture.hpp"
#include "tests/monetization/test_ad_units.hpp"

namespace ballgate::testing {
using namespace engine;  // tests reach past the game's own names

struct HudOptions {
  int testStageNum = -1;
  bool monetization = true;  // false: the ads slots stay empty
  std::vector<std::pair<std::string, int>> prefs;  // stored before the scene is created
  engine::EngineOptions engine;
  std::function<void(Engine&)> renderer;  // adds the drawing system last (screenshots)
  std::function<void()> dressing;         // more of the scene, built with it
  mediation::TestNetworkSettings network = InstantNetwork();

  static mediation::TestNetworkSettings InstantNetwork() {
    mediation::TestNetworkSettings n;
    n.loadSeconds = 0;
    n.fill = 1;
    n.displayFailure = 0;
    n.seed = 1;
    return n;
  }

  HudOptions& Stage(int n) {
    testStageNum = n;
    return *this;
  }
  HudOptions& NoAds() {
    monetization = false;
    return *this;
  }
  HudOptions& Stored(std::vector<std::pair<std::string, int>> values) {
    prefs = std::move(values);
    return *this;
  }
};

struct HudWorld {
  explicit HudWorld(HudOptions o = {}) : engine(o.engine) {
    for (const auto& [key, value] : o.prefs) Prefs::SetInt(key, value);
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    engine.AddSystem<PhysicsWorld>();
    engine.AddSystem<tween::TweenSystem>();
    if (o.renderer) o.renderer(engine);
    StartAnalytics(engine);
    engine.BuildScene("Stage", [this, o](Scene&) {
      auto& cam = CreateGameObject("Camera");
      cam.transform().SetPosition({0, 2.5f, 80});
      cam.AddComponent<Camera>();
      aim = &CreateGameObject("AimPoint").transform();
      aim->SetPosition({0.5f, 2.f, 100});
      ui = &BuildHud(aim.get());  // first, so that its UIManager takes the slot
      CreateGameObject("Haptics").AddComponent<HapticManager>();
      if (o.monetization) {
        mediation::MediationSdk::Configure(o.network);
        AddTestAdUnits("TestAdUnitIDs");
        auto& m = CreateGameObject("Monetization");
        ads = &m.AddComponent<AdsManager>();
        ads->delayPerAdType = 1e6f;  // the banner at once, the others when a test asks
        gate = &m.AddComponent<TimeInterstitialShower>();
        iap = &m.AddComponent<IAPManager>();
        review = &m.AddComponent<CustomReviewManager>();
      }
      scene.Build(o.testStageNum);
      if (o.dressing) o.dressing();
    });
    // The stage scene brings a bare UIManager of its own: it never starts.
    if (auto* bare = CustomEventManager::instance->GetComponent<UIManager>()) {
      bare->SetEnabled(false);
      Destroy(*bare);
    }
    engine.Frame();  // Start
  }
  ~HudWorld() { Time::timeScale = 1.f; }

  void Seconds(double s) { engine.StepSeconds(s); }

  // A player's tap on the centre of a UI element (pressed and released within one frame).
  void Tap(const RectTransform& rect) {
    const Rect r = rect.screenRect();
    input::Tap({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
    engine.Frame();
  }
  void Tap(const Ref<RectTransform>& rect) { Tap(*rect); }
  void Tap(const GameObject& go) { Tap(*go.GetComponent<RectTransform>()); }
  void Tap(const Transform& t) { Tap(t.gameObject()); }

  // Prepares the full-screen formats as the ads manager's loading order would, and waits for
  // the loads (instant on the test network unless a test changed it).
  void AdsReady(bool interstitial = true, bool rewarded = true) {
    if (interstitial) ads->InitializeInterstitialAds();
    if (rewarded) ads->InitializeRewardedAds();
    engine.Frame();
  }
  // Opens the interstitial path: the interval has passed and an interstitial is loaded.
  void InterstitialsReady(bool loaded = true) {
    gate->lastShown = -1000;
    AdsReady(loaded, false);
  }
  // The player waits for the test ad's close button and taps it; false when none came.
  bool CloseAd(double limit = 6.0) {
    for (double t = 0; t < limit && !mediation::MediationSdk::closeButton(); t += Engine::kVirtualFrame) engine.Frame();
    engine::Button* close = mediation::MediationSdk::closeButton();
    if (!close) return false;
    Tap(*close->GetComponent<RectTransform>());
    return !mediation::MediationSdk::IsShowingFullscreenAd();
  }
  // Watches the rewarded video on screen until it grants its reward; false when none came.
  bool WatchToReward(double limit = 6.0) {
    const int before = mediation::MediationSdk::stats().rewardsGranted;
    for (double t = 0; t < limit && mediation::MediationSdk::stats().rewardsGranted == before; t += Engine::kVirtualFrame) {
      engine.Frame();
    }
    return mediation::MediationSdk::stats().rewardsGranted > before;
  }
  static int RewardedShown() { return mediation::MediationSdk::stats().rewardedImpressions; }

  static bool Shown(const GameObject* go) { return go && go->activeInHierarchy(); }
  template <class C>
  static bool Shown(const Ref<C>& c) {
    if constexpr (std::is_same_v<C, GameObject>) {
      return Shown(c.get());
    } else {
      return c && c->gameObject().activeInHierarchy();
    }
  }
  static std::string Str(const Ref<Text>& t) { return t->text(); }

  Engine engine;
  StageScene scene;
  Ref<Transform> aim;
  UIManager* ui = nullptr;
  Ref<AdsManager> ads;
  Ref<TimeInterstitialShower> gate;
  Ref<IAPManager> iap;
  Ref<CustomReviewManager> review;
};

}  // namespace ballgate::testing
