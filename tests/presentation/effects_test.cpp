// Effect rings, the tutorial hands and the stage colours on small real scenes.
#include <gtest/gtest.h>

#include "engine/core/alloc_counter.hpp"
#include "engine/input/input.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/custom_event_manager.hpp"
#include "game/stage_manager.hpp"
#include "presentation/bg_color_manager.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/tutorial.hpp"
#include "tests/presentation/effect_template.hpp"

using namespace ballgate;
using namespace engine;

namespace {

// An engine with the UI and tweens, and a canvas to put the hands on.
struct UiWorld {
  UiWorld() {
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    engine.AddSystem<tween::TweenSystem>();
    // The canvas belongs to the engine's scene, so this plain pointer holds only as long as the
    // engine member does.
    canvas = &CreateCanvas("Canvas").transform();
  }
  Engine engine;
  Transform* canvas;
};

}  // namespace

TEST(EffectRingTest, SpawnsReuseTheOldestEffectOfTheirRing) {
  Engine engine;
  auto& holder = CreateGameObject("Effects");
  holder.SetActive(false);  // the templates go in before its creation runs
  auto& pm = holder.AddComponent<ParticleManager>();
  pm.wallCrash = &ballgate::testing::EffectTemplate("WallCrash");
  pm.ballCrash = &ballgate::testing::EffectTemplate("BallCrash");
  pm.bulletHit = &ballgate::testing::EffectTemplate("BulletHit");
  holder.SetActive(true);
  // The rings hold 10 + 50 + 100 copies. The templates themselves are not counted, because
  // EffectTemplate creates them without a parent.
  ASSERT_EQ(holder.transform().childCount(), 160);

  // One row describes one ring, so the three spawn methods run through the same checks. The member
  // pointers pick the method and its counter, and slot is a plain function because the three
  // arrays are separate members.
  struct Ring {
    void (ParticleManager::*spawn)(Vector3);
    int size;
    // The rings lie one after another under the holder, so each start is the sum of the sizes
    // before it: 0, 10, then 10 + 50 = 60. Resizing a ring moves every later start and the total
    // of 160.
    int first;  // child index of slot 0
    int ParticleManager::*counter;
    Transform* (*slot)(ParticleManager&, int);
  };
  const Ring rings[] = {
      {&ParticleManager::SpawnEffect, 10, 0, &ParticleManager::wallCnt,
       [](ParticleManager& m, int i) { return m.wallEff[static_cast<std::size_t>(i)].get(); }},
      {&ParticleManager::SpawnBallEffect, 50, 10, &ParticleManager::ballCnt,
       [](ParticleManager& m, int i) { return m.ballEffect[static_cast<std::size_t>(i)].get(); }},
      {&ParticleManager::SpawnBulletEffect, 100, 60, &ParticleManager::bulletCnt,
       [](ParticleManager& m, int i) { return m.bulletEffect[static_cast<std::size_t>(i)].get(); }},
  };
  auto at = [](int i) { return Vector3(static_cast<float>(i), 1.f, 2.f); };
  for (const Ring& r : rings) {
    SCOPED_TRACE(r.size);
    for (int i = 0; i < r.size; ++i) {
      Transform* slot = r.slot(pm, i);
      ASSERT_EQ(slot, holder.transform().GetChild(r.first + i)) << "made in slot order";
      EXPECT_FALSE(slot->gameObject().activeSelf());
    }
    // One spawn more than the ring holds. With size 10, spawns 0 to 9 fill slots 0 to 9, and the
    // eleventh wraps to slot 0 and leaves the counter at 1.
    for (int i = 0; i <= r.size; ++i) (pm.*r.spawn)(at(i));
    EXPECT_EQ(pm.*r.counter, 1);
    EXPECT_EQ(r.slot(pm, 0)->position(), at(r.size)) << "the oldest is reused";
    EXPECT_EQ(r.slot(pm, 1)->position(), at(1));
    EXPECT_TRUE(r.slot(pm, 0)->gameObject().activeSelf());
  }

  // The templates' particles live 0.2 s, which is 12 frames at 60 a second, so 30 frames are
  // ample.
  engine.Step(30);  // every burst has played and hidden itself
  for (int i = 0; i < 160; ++i) EXPECT_FALSE(holder.transform().GetChild(i)->gameObject().activeSelf()) << i;

  // A counter set out of range starts the ring again; nothing is made while they play.
  pm.ballCnt = -4;
  // Counting starts after the first pass has built and used every slot, so only the reuse of
  // effects and the frames that play them are measured.
  AllocationScope scope;
  for (const Ring& r : rings) {
    for (int i = 0; i < r.size; ++i) (pm.*r.spawn)(at(i));
  }
  engine.Step(30);
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(pm.ballEffect[0]->position(), at(0));
  // After exactly 50 spawns the counter rests at 50, one past the last slot. The wrap to 0 happens
  // on the next spawn, not at the end of this one.
  EXPECT_EQ(pm.ballCnt, 50);
}

TEST(EffectRingTest, MissingTemplatesAreNamedAndTheirSpawnsDoNothing) {
  Engine engine;
  // The capture has to exist before the holder is activated, since the warning is logged during
  // that call.
  Log::Capture cap;
  auto& holder = CreateGameObject("Effects");
  holder.SetActive(false);
  holder.AddComponent<ParticleManager>().ballCrash = &ballgate::testing::EffectTemplate("BallCrash");
  holder.SetActive(true);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "wallCrash, bulletHit"));
  ParticleManager& pm = *ParticleManager::instance;
  EXPECT_EQ(holder.transform().childCount(), 50);
  pm.SpawnEffect({1, 2, 3});
  pm.SpawnBulletEffect({1, 2, 3});
  pm.SpawnBallEffect({1, 2, 3});
  EXPECT_EQ(pm.ballEffect[0]->position(), Vector3(1, 2, 3));
  // The counter moves on even though the wall ring has no effects to show.
  EXPECT_EQ(pm.wallCnt, 1);
}

TEST(TutorialTest, StartHandSweepsWhileShownAndStartsAgainWhenShownAgain) {
  UiWorld w;
  RectTransform& set = CreateRect("TutorialSet", *w.canvas);
  RectTransform& rect = CreateRect("Hand", set.transform());
  TutorialHand& hand = rect.gameObject().AddComponent<TutorialHand>();
  // The hand takes its starting place as soon as the component is added to an active object,
  // before any frame has run.
  EXPECT_EQ(rect.anchoredPosition(), Vector2(-200, -80));
  w.engine.Step(45);  // half of the 1.5 s sweep: in-out-sine is half way
  // The sweep runs from x = -200 to 400, so half way is -200 + 600 * 0.5 = 100. The easing is
  // symmetric, which makes the midpoint the same as for a linear move.
  EXPECT_NEAR(rect.anchoredPosition().x, 100.f, 1e-3f);
  w.engine.Step(45);
  EXPECT_NEAR(rect.anchoredPosition().x, 400.f, 1e-3f);
  w.engine.Step(90);  // and back
  EXPECT_NEAR(rect.anchoredPosition().x, -200.f, 1e-3f);
  EXPECT_EQ(rect.anchoredPosition().y, -80.f);

  w.engine.Step(30);
  // Hiding the parent is enough: the hand's own active flag is untouched, yet its tween ends.
  set.gameObject().SetActive(false);
  EXPECT_FALSE(hand.temp.IsActive());
  const float stopped = rect.anchoredPosition().x;
  w.engine.Step(30);
  EXPECT_EQ(rect.anchoredPosition().x, stopped);

  set.gameObject().SetActive(true);
  EXPECT_EQ(rect.anchoredPosition(), Vector2(-200, -80));
  // A sweep that resumed would now be 30 + 45 = 75 frames in and well past the middle. Reaching
  // 100 shows that it began again from zero.
  w.engine.Step(45);
  EXPECT_NEAR(rect.anchoredPosition().x, 100.f, 1e-3f);
}

TEST(TutorialTest, FireHandTracesItsPathAgainAndAgainWhileShown) {
  UiWorld w;
  RectTransform& guide = CreateRect("FireGuide", *w.canvas);
  // The guide stays inactive until the hand, the points and the component are all in place, so
  // that its first showing finds the whole path.
  guide.gameObject().SetActive(false);
  RectTransform& rect = CreateRect("Hand", guide.transform(), {.position = {70, 30}});
  for (int i = 1; i <= FireTutorial::kPathPoints; ++i) {
    CreateGameObject("Point", &guide.transform()).transform().SetLocalPosition({100.f * static_cast<float>(i), 0, 0});
  }
  FireTutorial& fire = guide.gameObject().AddComponent<FireTutorial>();
  guide.gameObject().SetActive(true);
  // The hand was created at (70, 30), so being at the origin shows that activation moved it to the
  // start of the path.
  EXPECT_EQ(rect.anchoredPosition(), Vector2(0, 0));
  EXPECT_EQ(fire.pathPos[12], Vector3(1300, 0, 0));
  w.engine.Step(60);  // half of the 2 s path, at constant speed
  EXPECT_NEAR(rect.transform().localPosition().x, 650.f, 1e-2f);
  // 150 frames are 2.5 s, which is 0.5 s into the second round: a quarter of 1300 is 325. The path
  // restarts from its beginning; a hand travelling back would be at 975.
  w.engine.Step(90);  // a quarter into the second round
  EXPECT_NEAR(rect.transform().localPosition().x, 325.f, 1e-2f);

  guide.gameObject().SetActive(false);
  EXPECT_FALSE(fire.temp.IsActive());
  guide.gameObject().SetActive(true);
  EXPECT_EQ(rect.anchoredPosition(), Vector2(0, 0));
  w.engine.Step(60);
  EXPECT_NEAR(rect.transform().localPosition().x, 650.f, 1e-2f);
}

namespace {

// A scene with the stage number forced, and the colour manager over two colour sets.
struct ColourWorld {
  explicit ColourWorld(int stage) : engine(Seeded()) {
    // Render settings are static and outlive an engine, so without this the fog colour of the
    // previous case would leak into the next one.
    RenderSettings::Reset();
    engine.BuildScene("Colours", [&](Scene&) {
      auto& managers = CreateGameObject("Managers");
      managers.AddComponent<CustomEventManager>();
      managers.AddComponent<StageManager>().testStageNum = stage;
      cam = &CreateGameObject("Camera").AddComponent<Camera>();
      auto& bg = CreateGameObject("BGColor").AddComponent<BGColorManager>();
      // The fields can be filled after AddComponent because the colours are first applied in
      // Start, during the Frame call below.
      bg.cubeMain = cube;
      bg.glassMain = glass;
      for (int s = 0; s < 2; ++s) {
        bg.cubeMats.push_back(Set("Cube", s));
        bg.glassMats.push_back(Set("Glass", s));
      }
      bg.cam = cam;
      bg.bgColors = {Color32(10, 20, 30), Color32(200, 100, 50)};
    });
    engine.Frame();  // Start applies the stage's set
  }
  // A fixed seed makes the random draws repeat from run to run, so the check that both sets turn
  // up cannot fail by chance.
  static EngineOptions Seeded() {
    EngineOptions o;
    o.seed = 4;
    return o;
  }
  // The two sets differ in both colours: set 0 has red 0.1 and no emission, set 1 has red 0.6 and
  // blue emission 0.4. Neither equals the starting colours of the main materials, so an untouched
  // scene matches no set.
  static MaterialPtr Set(const char* name, int s) {
    auto m = std::make_shared<Material>(name, Color(0.1f + 0.5f * static_cast<float>(s), 0.2f, 0.3f));
    m->SetColor("_EmissionColor", Color(0, 0, 0.4f * static_cast<float>(s)));
    return m;
  }
  // Which set the materials, the camera and the fog show (-1: none of them, -2: a mixture).
  int Shown() const {
    int shown = -1;
    for (int s = 0; s < 2; ++s) {
      const auto& mgr = *BGColorManager::instance;
      // All six values must come from the same set; a single mismatch leaves shown as it was.
      // Exact comparison works because the expected values are the very ones that were copied or
      // converted.
      const bool all = cube->GetColor("_Color") == mgr.cubeMats[s]->GetColor("_Color") &&
                       cube->GetColor("_EmissionColor") == mgr.cubeMats[s]->GetColor("_EmissionColor") &&
                       glass->GetColor("_Color") == mgr.glassMats[s]->GetColor("_Color") &&
                       glass->GetColor("_EmissionColor") == mgr.glassMats[s]->GetColor("_EmissionColor") &&
                       cam->backgroundColor == Color(mgr.bgColors[s]) && RenderSettings::fogColor == Color(mgr.bgColors[s]);
      if (all) shown = s;
    }
    return shown;
  }
  Engine engine;
  MaterialPtr cube = std::make_shared<Material>("CubeMain", Color(1, 0, 1));
  MaterialPtr glass = std::make_shared<Material>("GlassMain", Color(0, 1, 1));
  Camera* cam = nullptr;
};

}  // namespace

TEST(BGColorTest, ColourSetsByStageNumber) {
  struct Case {
    int stage;
    int set;  // -1 unchanged, 2 either set at random
  };
  // Stages 3, 4 and 5 straddle the two changes of rule: nothing is applied at 3, set 1 is fixed at
  // 4, and from 5 either set may come.
  const Case cases[] = {{0, -1}, {3, -1}, {4, 1}, {5, 2}, {12, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    ColourWorld w(c.stage);
    if (c.set < 2) {
      EXPECT_EQ(w.Shown(), c.set);
      if (c.set < 0) {
        EXPECT_EQ(w.cube->color(), Color(1, 0, 1)) << "the materials keep their colours";
        // This grey is the fog colour left by the reset in ColourWorld's constructor.
        EXPECT_EQ(RenderSettings::fogColor, Color(0.5f, 0.5f, 0.5f));
      }
      continue;
    }
    // A fresh draw on every reset, always one whole set.
    bool seen[2] = {false, false};
    // Each round looks first and resets afterwards, so round 0 checks the draw made by Start and
    // the last reset goes unread. The listeners run inside Invoke, so no frame is needed in
    // between.
    for (int round = 0; round < 20; ++round) {
      const int shown = w.Shown();
      // This must stay fatal and come before the next line, where -1 would index outside seen.
      ASSERT_TRUE(shown == 0 || shown == 1);
      seen[shown] = true;
      CustomEventManager::instance->ResetStageEvent.Invoke();
    }
    EXPECT_TRUE(seen[0] && seen[1]);
  }
}

// Stage 4 always selects set 1, so a return to set 0 is visible. Afterwards the materials show one
// set and the camera and fog the other, which is why the values are compared singly and not
// through Shown.
TEST(BGColorTest, DisablingPutsTheMaterialsBackToTheDefaultSet) {
  ColourWorld w(4);
  ASSERT_EQ(w.Shown(), 1);
  BGColorManager::instance->SetEnabled(false);
  const auto& mgr = *BGColorManager::instance;
  EXPECT_EQ(w.cube->GetColor("_Color"), mgr.cubeMats[0]->GetColor("_Color"));
  EXPECT_EQ(w.cube->GetColor("_EmissionColor"), mgr.cubeMats[0]->GetColor("_EmissionColor"));
  EXPECT_EQ(w.glass->GetColor("_Color"), mgr.glassMats[0]->GetColor("_Color"));
  EXPECT_EQ(w.cam->backgroundColor, Color(mgr.bgColors[1])) << "the camera and fog stay";
  EXPECT_EQ(RenderSettings::fogColor, Color(mgr.bgColors[1]));
}
