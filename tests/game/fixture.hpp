#pragma once
// A small real scene for the stage-flow tests: the managers, ten slots of ten templates (each
// template one group of three gates), the cylinder, 24 road colliders, both ending variants, the
// pools with real ball and shot templates, and 20 starting balls.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/analytics/analytics_kit.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/tween/tween.hpp"
#include "engine/tween/tween_system.hpp"
#include "game/ball_pooling_manager.hpp"
#include "tests/game/ball_kit.hpp"
#include "game/custom_event_manager.hpp"
#include "game/game_manager.hpp"
#include "game/stage_manager.hpp"
#include "game/start_ball_set.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/ui_manager.hpp"
#include "track/cannon_controller.hpp"
#include "track/wall_rotator.hpp"
#include "track/wall_state.hpp"

namespace ballgate::testing {
using namespace engine;  // tests reach past the game's own names

struct StageScene {
  Ref<GameObject> ballTemplate, bulletTemplate;
  MaterialPtr ballMat = std::make_shared<Material>("Ball");

  // Builds the scene into the engine's active scene (or a builder when called from one).
  void Build(int testStageNum = -1) {
    auto& managers = testkit::MakeManagers(ballMat);

    // Templates first, stored hidden.
    auto& ball = testkit::MakeBallTemplate();
    ballTemplate = &ball;

    auto& shot = testkit::MakeShotTemplate();
    bulletTemplate = &shot;

    // The rotator: child 0 holds 30 cylinder pieces, 15..29 hidden at first.
    auto& rotator = CreateGameObject("Rotator");
    auto& wr = rotator.AddComponent<WallRotator>();
    auto& pieces = CreateGameObject("CylinderSet", &rotator.transform());
    for (int i = 0; i < 30; ++i) CreateGameObject("Piece", &pieces.transform()).SetActive(i < 15);

    // Ten slots of ten hidden templates, each with one group of plus, minus and multiply gates.
    auto& slots = CreateGameObject("Slots");
    slots.AddComponent<StageNameSet>();
    std::vector<Ref<StageList>> lists;
    for (int s = 0; s < 10; ++s) {
      auto& slot = CreateGameObject("Slot", &slots.transform());
      slot.transform().SetPosition({0, 0, 18.f * s});
      for (int t = 0; t < 10; ++t) {
        auto& tmpl = CreateGameObject("Template", &slot.transform());
        tmpl.SetActive(false);
        auto& group = CreateGameObject("Group", &tmpl.transform());
        group.transform().SetLocalPosition({0, 0, 9});
        const WallState::State kinds[] = {WallState::State::plus, WallState::State::minus,
                                          WallState::State::multiply};
        for (int w = 0; w < 3; ++w) {
          auto& wall = CreateGameObject("Wall", &group.transform());
          auto& ws = wall.AddComponent<WallState>();
          ws.myState = kinds[w];
          ws.calcValue = w == 1 ? 3 : 2;
        }
      }
      lists.push_back(slot.AddComponent<StageList>());
    }

    std::vector<Ref<BoxCollider>> roads;
    auto& road = CreateGameObject("Road");
    for (int i = 0; i < 24; ++i) {
      auto& r = CreateGameObject("RoadCol", &road.transform());
      r.transform().SetRotation(Euler(0, 0, 15.f * i));
      auto& box = r.AddComponent<BoxCollider>();
      box.SetCenter({0, -2.6f, 45});
      box.SetSize({0.8f, 0.2f, 96});
      roads.push_back(&box);
    }

    auto& ending = CreateGameObject("EndingSet");
    auto& em = ending.AddComponent<EndingManager>();
    auto& castle = CreateGameObject("CastleEnding", &ending.transform());
    auto& enemy = CreateGameObject("EnemyEnding", &ending.transform());
    em.endingSet = {Ref<GameObject>(&castle), Ref<GameObject>(&enemy)};
    auto& cannon = CreateGameObject("Cannon", &ending.transform());
    cannon.AddComponent<CannonController>();

    testkit::MakePool(ball, shot);

    auto& starts = CreateGameObject("StartBalls");
    for (int k = 0; k < 20; ++k) {
      testkit::MakeStartBall(starts.transform(), {0.f, -2.2f, 2.f + 0.7f * (k % 10)});
    }
    starts.AddComponent<StartBallSet>();

    auto& sm = managers.AddComponent<StageManager>();
    sm.testStageNum = testStageNum;
    sm.wallRotator = &wr;
    sm.stageList = lists;
    sm.roadCols = roads;
    sm.endingSet = &ending.transform();
  }
};

// An engine with physics and tweens, running the scene above as a loaded scene; `stored` is the
// progress in the store before the scene is created.
struct StageWorld {
  explicit StageWorld(int testStageNum = -1, engine::EngineOptions options = {},
                      const std::vector<std::pair<std::string, int>>& stored = {})
      : engine(options) {
    for (const auto& [key, value] : stored) Prefs::SetInt(key, value);
    StartAnalytics(engine);  // ready before the scene reports to it, as in the app
    engine.AddSystem<PhysicsWorld>();
    engine.AddSystem<tween::TweenSystem>();
    engine.BuildScene("Stage", [this, testStageNum](Scene&) { scene.Build(testStageNum); });
    engine.Frame();  // Start
  }
  Engine engine;
  StageScene scene;
  GameObject* Ball(int i) { return &BallPoolingManager::instance->transform().GetChild(i)->gameObject(); }
};

}  // namespace ballgate::testing
