#pragma once
// The small real stage scene of the game tests with the real HUD on top: input, UI, physics and
// tweens, the HUD from BuildHud, a camera and an aim point for the reticle, the haptic manager,
// and (unless asked not to) the ads manager, the interval gate and the review prompt.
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
#include "monetization/time_interstitial_shower.hpp"
#include "presentation/haptic_manager.hpp"
#include "presentation/hud_builder.hpp"
#include "sdk/ad_events.hpp"
#include "tests/game/fixture.hpp"

namespace ballgate::testing {
using namespace engine;  // tests reach past the game's own names

struct HudOptions {
  int testStageNum = -1;
  bool monetization = true;  // false: the ads slots stay empty
  std::vector<std::pair<std::string, int>> prefs;  // stored before the scene is created
  engine::EngineOptions engine;
  std::function<void(Engine&)> renderer;  // adds the drawing system last (screenshots)
  std::function<void()> dressing;         // more of the scene, built with it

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
    engine.BuildScene("Stage", [this, o](Scene&) {
      auto& cam = CreateGameObject("Camera");
      cam.transform().SetPosition({0, 2.5f, 80});
      cam.AddComponent<Camera>();
      aim = &CreateGameObject("AimPoint").transform();
      aim->SetPosition({0.5f, 2.f, 100});
      ui = &BuildHud(aim.get());  // first, so that its UIManager takes the slot
      CreateGameObject("Haptics").AddComponent<HapticManager>();
      if (o.monetization) {
        auto& m = CreateGameObject("Monetization");
        ads = &m.AddComponent<AdsManager>();
        gate = &m.AddComponent<TimeInterstitialShower>();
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

  // Opens the interstitial path: the interval has passed and an interstitial is loaded.
  void InterstitialsReady() {
    gate->lastShown = -1000;
    ads->interstitialReady = true;
  }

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
  Ref<CustomReviewManager> review;
};

}  // namespace ballgate::testing
