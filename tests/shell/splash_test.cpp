// The splash scene on the virtual clock: the logo sequence, the hand-over to a game scene that
// loads faster or slower than the sequence, what is left of the splash after it, and the assets
// its clean-up releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "analytics/events_manager.hpp"
#include "engine/core/engine.hpp"
#include "engine/input/input.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/ui/canvas_group.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_system.hpp"
#include "shell/quillon_splash.hpp"
#include "shell/splash_scene.hpp"

using namespace engine;
using ballgate::SplashScene;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kLogoGone = 0.25 + 0.66 + 1.0 + 0.66;  // 2.57 s

// A game scene that takes `seconds` of the game's clock to load, with a texture its image uses
// and one nothing uses, both among the loaded assets.
SceneBuild SlowGame(float seconds) {
  co_await WaitRealtime{seconds};
  auto used = std::make_shared<Texture>(2, 2, 4), unused = std::make_shared<Texture>(2, 2, 4);
  Resources::Add("Game/used", used);
  Resources::Add("Game/unused", unused);
  GameObject& go = CreateGameObject("game");
  go.AddComponent<Image>().SetSprite(used);
}

struct SplashWorld {
  explicit SplashWorld(float gameLoadSeconds) {
    e.AddSystem<InputSystem>();
    e.AddSystem<UISystem>();
    e.AddSystem<tween::TweenSystem>();
    e.RegisterSceneBuilder("Game", [gameLoadSeconds](Scene&) { return SlowGame(gameLoadSeconds); });
    e.BuildScene(ballgate::kSplashSceneName, [this](Scene&) { made = ballgate::BuildSplashScene("Game"); });
    logo = made.logo->GetComponent<Image>();
    group = made.canvas->GetComponent<CanvasGroup>();
  }
  // Steps to `t` seconds of the game's clock, noting when the game scene showed and how
  // transparent the canvas was then.
  void StepTo(double t) {
    while (Time::realtimeSinceStartup + 1e-9 < t) {
      e.Frame();
      if (shownAt < 0 && e.lastSceneLoad().activatedAt >= 0) {
        shownAt = e.lastSceneLoad().activatedAt;
        canvasAtShow = group ? group->alpha() : 0.f;
      }
    }
  }
  float logoAlpha() const { return logo ? logo->color().a : -1.f; }
  // The names of the active scene's root objects.
  static std::vector<std::string> Roots() {
    std::vector<std::string> names;
    for (GameObject* r : SceneManager::GetActiveScene().GetRootGameObjects()) names.push_back(r->name());
    return names;
  }

  Engine e;
  SplashScene made;
  Ref<Image> logo;
  Ref<CanvasGroup> group;
  double shownAt = -1;
  float canvasAtShow = -1;
};

bool Has(const std::vector<std::string>& v, const std::string& name) {
  return std::find(v.begin(), v.end(), name) != v.end();
}

std::weak_ptr<Texture> Loaded(const std::string& name) {
  for (const auto& t : Resources::FindObjectsOfTypeAll<Texture>()) {
    if (t->name == name) return t;
  }
  return {};
}

}  // namespace

TEST(SplashTest, TheLogoFadesInHoldsAndFadesOutWhileTheCanvasStaysOpaque) {
  SplashWorld w(0.5f);
  struct Sample {
    double at;
    float logoLo, logoHi;
  };
  // 0.25 s blank, 0.66 s fade-in, fully shown from 0.91 s to 1.91 s, gone at 2.57 s.
  for (const Sample& s : {Sample{0.2, 0.f, 0.f}, Sample{0.5, 0.3f, 0.85f}, Sample{0.95, 1.f, 1.f},
                          Sample{1.4, 1.f, 1.f}, Sample{1.9, 1.f, 1.f}, Sample{2.3, 0.1f, 0.8f}}) {
    w.StepTo(s.at);
    EXPECT_GE(w.logoAlpha(), s.logoLo) << s.at;
    EXPECT_LE(w.logoAlpha(), s.logoHi) << s.at;
    EXPECT_FLOAT_EQ(w.group->alpha(), 1.f) << s.at;
    EXPECT_LT(w.shownAt, 0.0) << "the game waits for the logo";
  }
}

TEST(SplashTest, TheGameSceneShowsAtTheLaterOfTheLogosEndAndItsOwnLoad) {
  struct Case {
    float load;           // the game scene's own load, seconds
    double shownFrom;     // it shows within a frame or two of this
    bool canvasGoneFirst;  // the canvas has faded and gone before it shows
  } cases[] = {
      {0.5f, kLogoGone, false},
      {5.f, 5.0, true},
  };
  for (const Case& c : cases) {
    SplashWorld w(c.load);
    w.StepTo(6.0);
    EXPECT_GE(w.shownAt, c.shownFrom) << c.load;
    EXPECT_LE(w.shownAt, c.shownFrom + 2 * kFrame + 1e-6) << c.load;
    if (c.canvasGoneFirst) {
      EXPECT_FLOAT_EQ(w.canvasAtShow, 0.f) << "the canvas is transparent (and gone) before the game shows";
    } else {
      EXPECT_GT(w.canvasAtShow, 0.9f) << "the canvas covers the game as it shows, then fades over it";
    }
    EXPECT_FALSE(w.group) << "the canvas is destroyed once faded";
    EXPECT_NE(w.e.Find("game"), nullptr);
  }
}

TEST(SplashTest, AfterTheHandOverOnlyWhatIsKeptRemainsAndTheCanvasGoesAfterItsFade) {
  SplashWorld w(0.5f);
  w.StepTo(kLogoGone + 3 * kFrame);
  ASSERT_GE(w.shownAt, 0.0);
  EXPECT_FALSE(w.made.camera) << "the splash scene's own objects went with it";
  EXPECT_FALSE(w.made.transfer);
  ASSERT_TRUE(w.made.canvas) << "the canvas survives the change of scene";
  EXPECT_TRUE(w.made.lifetime);
  EXPECT_NE(ballgate::EventsManager::instance.get(), nullptr);
  EXPECT_GT(w.group->alpha(), 0.f);
  EXPECT_LT(w.group->alpha(), 1.f) << "fading on top of the game";
  EXPECT_TRUE(Has(w.Roots(), "game"));

  w.StepTo(kLogoGone + 0.66 + 3 * kFrame);
  EXPECT_FALSE(w.made.canvas) << "gone after its fade";
  EXPECT_TRUE(w.made.lifetime) << "kept for the whole run";
  EXPECT_EQ(w.made.lifetime->scene()->name(), "DontDestroyOnLoad");
}

TEST(SplashTest, TheCleanUpReleasesWhatNothingUsesAndKeepsWhatIsUsed) {
  SplashWorld w(0.5f);
  const std::weak_ptr<Texture> logo = w.logo->sprite();
  ASSERT_FALSE(logo.expired());
  w.StepTo(kLogoGone + 0.2);
  const std::weak_ptr<Texture> used = Loaded("Game/used"), unused = Loaded("Game/unused");
  ASSERT_FALSE(used.expired());
  ASSERT_FALSE(unused.expired());
  EXPECT_FALSE(logo.expired()) << "still shown while the canvas fades";

  w.StepTo(kLogoGone + 0.66 + 3 * kFrame);
  EXPECT_TRUE(logo.expired()) << "the splash's pictures went with its canvas";
  EXPECT_TRUE(unused.expired()) << "a loaded texture nothing uses is released";
  EXPECT_FALSE(used.expired()) << "the game's image keeps its texture";
}
