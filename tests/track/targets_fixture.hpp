#pragma once
// A small real ending scene for the target tests, on an engine with physics (no gravity, so
// nothing moves unless the test or the game moves it) and tweens:
//   - the managers, the ball and shot pools, the cannon (its count set by the tests), the camera;
//   - ten castles (castle 0 has 20 boxes, castle k has 10 + k) over the box checker in the pit,
//     the gold box with its lid, the 30 gems;
//   - a horde of 40 runners (plus two children that are not runners) and a fall zone ahead of it;
//   - a hole and a jump area on a floor of their own.
// The three areas lie apart: the castle ahead (z 12), the horde to the side (x 30), the hazards
// behind (z below -30, on the centre line, where a following camera stays).
#include <cmath>

#include "engine/physics/physics.hpp"
#include "engine/render/runner.hpp"
#include "engine/render/trail.hpp"
#include "engine/tween/tween_system.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/custom_event_manager.hpp"
#include "game/game_manager.hpp"
#include "presentation/follow_cam.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/ui_manager.hpp"
#include "tests/game/ball_kit.hpp"
#include "tests/presentation/effect_template.hpp"
#include "track/box_checker.hpp"
#include "track/cannon_controller.hpp"
#include "track/castle_set.hpp"
#include "track/enemy_manager.hpp"
#include "track/gem_effect.hpp"
#include "track/gold_box.hpp"
#include "track/hazards.hpp"

namespace ballgate::testing {
using namespace engine;  // tests reach past the game's own names

inline constexpr Vector3 kCastlePos{0, 0, 12};
inline constexpr Vector3 kCheckerPos{0, -2, 12};
inline constexpr Vector3 kGoldBoxPos{0, 2, 14};
inline constexpr float kFallZoneZ = 14.f;
inline constexpr Vector3 kHolePos{0, -2, -30};
inline constexpr Vector3 kJumpPos{0, -2, -50};
inline constexpr Vector3 kCameraPos{0, 0, -36};

inline int BoxesOf(int castle) { return castle == 0 ? 20 : 10 + castle; }

// Degrees between two rotations (from the sine of the half angle: exact for small angles).
inline float AngleBetween(Quaternion a, Quaternion b) {
  const Quaternion d = glm::inverse(a) * b;
  const float s = std::min(1.f, glm::length(Vector3(d.x, d.y, d.z)));
  return 2.f * std::asin(s) * kRad2Deg;
}

// A static trigger box.
inline GameObject& TriggerBox(const char* name, Vector3 pos, Vector3 size) {
  auto& zone = CreateGameObject(name);
  zone.transform().SetPosition(pos);
  auto& box = zone.AddComponent<BoxCollider>();
  box.SetTrigger(true);
  box.SetSize(size);
  return zone;
}

struct TargetWorld {
  TargetWorld() : engine(Options()) {
    engine.AddSystem<PhysicsWorld>().SetGravity({0, 0, 0});
    engine.AddSystem<tween::TweenSystem>();
  }
  // Prefs may be set between construction and Build, as a stored progress.
  void Build() {
    engine.BuildScene("Targets", [this](Scene&) { BuildScene(); });
    engine.Frame();  // Start
  }

  Engine engine;
  MaterialPtr alive = std::make_shared<Material>("Alive");
  MaterialPtr dead = std::make_shared<Material>("Dead");

  CastleSet& castles() const { return *CastleSet::instance; }
  BoxChecker& checker() const { return *BoxChecker::instance; }
  CannonController& cannon() const { return *CannonController::instance; }
  GameManager& gems() const { return *GameManager::instance; }
  BallPoolingManager& pool() const { return *BallPoolingManager::instance; }
  EnemyManager& horde() const { return *EnemyManager::instance; }
  GoldBox& goldBox() const { return *GoldBox::instance; }
  Transform& Castle(int k) const { return *castles().transform().GetChild(k); }
  GameObject& Box(int castle, int i) const { return Castle(castle).GetChild(i)->gameObject(); }
  Enemy& Runner(int i) const { return *horde().enemies[static_cast<std::size_t>(i)]; }

  // Drops box i of the current castle into the pit (a place of its own inside the checker).
  void DropBox(int i) const {
    Box(castles().castleNum, i).transform().SetPosition(kCheckerPos + Vector3(static_cast<float>(i % 9 - 4), 0.f,
                                                                              static_cast<float>(i / 9) * 2.f - 2.f));
  }
  // A shot from the pool, shown at `pos` and standing still.
  Bullet& ShotAt(Vector3 pos) const {
    Bullet* b = pool().GetBullet();
    b->transform().SetPosition(pos);
    b->gameObject().SetActive(true);
    return *b;
  }
  // A ball from the pool, shown at `pos` and standing still.
  BallState& BallAt(Vector3 pos) const {
    BallState* b = pool().GetBall();
    b->SetBallStateValue(pos, {0, 0, 0}, 0);
    b->gameObject().SetActive(true);
    return *b;
  }
  // Long enough for at least one physics step and its callbacks.
  void Settle() { engine.StepSeconds(0.05); }
  // A retry; an ending that opened is closed first, as the clear that follows it would.
  void Reset() const {
    if (auto* ui = UIManager::instance.get()) ui->OffEndingSet();
    CustomEventManager::instance->OnResetStage();
  }

  // The two endings as play brings them, without the reset.
  // Castle: 90 % of the boxes fall and it breaks, three fast shots hit the gold box, it opens and
  // the gems burst.
  void PlayCastleEnding() {
    cannon().ballCount = 5;
    for (int i = 0; i < checker().targetCount; ++i) DropBox(i);
    Settle();
    for (int hit = 0; hit < 3; ++hit) {
      ShotAt(kGoldBoxPos);
      Settle();
    }
    goldBox().StopShake();
    GemEffect::instance->OnJemEffect(50);
    engine.StepSeconds(0.7);
  }
  // Horde: the runners wake, run into the fall zone and fall within 3 s.
  void PlayHordeEnding() {
    cannon().ballCount = 5;
    horde().OnEnemy();
    horde().OnMove();
    engine.StepSeconds(3);
  }

 private:
  static EngineOptions Options() {
    EngineOptions o;
    o.seed = 8;
    return o;
  }

  void BuildScene() {
    auto& managers = CreateGameObject("Managers");
    managers.AddComponent<CustomEventManager>();
    managers.AddComponent<GameManager>();
    managers.AddComponent<UIManager>();
    auto& fx = CreateGameObject("Effects");
    auto& pm = fx.AddComponent<ParticleManager>();
    pm.wallCrash = &EffectTemplate("WallCrash");
    pm.ballCrash = &EffectTemplate("BallCrash");
    pm.bulletHit = &EffectTemplate("BulletHit");

    BuildPools();
    auto& cannon = CreateGameObject("Cannon");
    cannon.transform().SetPosition({0, 0, 2});
    cannon.AddComponent<CannonController>();
    auto& cam = CreateGameObject("Camera");
    cam.transform().SetPosition(kCameraPos);
    cam.AddComponent<FollowCam>();

    GameObject& gold = BuildGoldBox();
    BuildCastles(gold);
    BuildGems();
    BuildHorde(gold);
    BuildHazards();
  }

  void BuildPools() {
    auto& ball = testkit::MakeBallTemplate();

    auto& shot = testkit::MakeShotTemplate();

    testkit::MakePool(ball, shot);
  }

  GameObject& BuildGoldBox() {
    auto& gold = CreateGameObject("GoldBox");  // stored shown: its creation hides it
    gold.transform().SetPosition(kGoldBoxPos);
    gold.transform().SetLocalScale({0.3f, 0.3f, 0.3f});
    gold.AddComponent<BoxCollider>().SetTrigger(true);
    CreateGameObject("Chest", &gold.transform());
    auto& lid = CreateGameObject("Lid", &gold.transform());
    lid.transform().SetLocalPosition({0, 0.5f, -0.5f});
    gold.AddComponent<GoldBox>();
    return gold;
  }

  void BuildCastles(GameObject& gold) {
    auto& checker = TriggerBox("BoxChecker", kCheckerPos, {10, 1, 10}).AddComponent<BoxChecker>();
    checker.goldBox = &gold;

    auto& set = CreateGameObject("CastleSet");
    for (int k = 0; k < CastleSet::kCastles; ++k) {
      auto& castle = CreateGameObject("Castle" + std::to_string(k), &set.transform());
      castle.SetActive(false);
      castle.transform().SetPosition(kCastlePos);
      for (int i = 0; i < BoxesOf(k); ++i) {
        auto& box = CreateGameObject("Box", &castle.transform());
        box.SetLayer(CastleSet::kStandingLayer);
        box.transform().SetLocalPosition({static_cast<float>(i % 5 - 2), 0.5f + static_cast<float>(i / 5), 0.f});
        box.AddComponent<Rigidbody>();
        box.AddComponent<BoxCollider>().SetSize({0.5f, 0.5f, 0.5f});
      }
    }
    set.AddComponent<CastleSet>().boxChecker = &checker;
  }

  void BuildGems() {
    auto& burst = CreateGameObject("GemEffect");
    burst.transform().SetPosition(kGoldBoxPos);
    burst.transform().SetLocalScale({0.5f, 0.5f, 0.5f});
    for (int i = 0; i < GemEffect::kGems; ++i) {
      auto& gem = CreateGameObject("Gem", &burst.transform());
      gem.SetActive(false);
      gem.transform().SetLocalPosition({static_cast<float>(i % 6 - 2.5f), 0.f, static_cast<float>(i / 6 - 2)});
      gem.AddComponent<Rigidbody>();
      gem.AddComponent<SphereCollider>().SetRadius(0.2f);
      CreateGameObject("Trail", &gem.transform()).AddComponent<TrailRenderer>();
    }
    auto& party = CreateGameObject("ClearParticle", &burst.transform());
    party.SetActive(false);
    burst.AddComponent<GemEffect>().clearParticle = &party;
  }

  void BuildHorde(GameObject& gold) {
    auto& horde = CreateGameObject("EnemyManager");
    for (int i = 0; i < 40; ++i) {
      auto& runner = CreateGameObject("Runner", &horde.transform());
      runner.SetActive(false);
      runner.transform().SetLocalPosition({30.f + static_cast<float>(i % 8), 0.f, 20.f + 1.5f * static_cast<float>(i / 8)});
      runner.AddComponent<Rigidbody>().SetKinematic(true);
      auto& box = runner.AddComponent<BoxCollider>();
      box.SetTrigger(true);
      box.SetCenter({0, 0.8f, 0});
      box.SetSize({0.6f, 1.6f, 0.6f});
      runner.AddComponent<Animator>();
      auto& figure = CreateGameObject("Figure", &runner.transform());
      figure.transform().SetLocalRotation(Euler(0, 180, 0));
      auto& skin = figure.AddComponent<RunnerRenderer>();
      runner.AddComponent<Enemy>().mySkin = &skin;
    }
    CreateGameObject("Ground", &horde.transform());  // the two children that are not runners
    CreateGameObject("Banner", &horde.transform());
    auto& em = horde.AddComponent<EnemyManager>();
    em.enemyMats = {alive, dead};
    em.goldBox = &gold;

    TriggerBox("FallZone", {33.5f, 0.8f, kFallZoneZ}, {12, 2, 1}).AddComponent<EnemyDie>();
  }

  void BuildHazards() {
    TriggerBox("Hole", kHolePos, {2, 1, 2}).AddComponent<Hole>();
    TriggerBox("JumpArea", kJumpPos, {6, 1, 2}).AddComponent<JumpArea>();
  }
};

}  // namespace ballgate::testing
