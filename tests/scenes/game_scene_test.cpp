// The game scene built from the real assets, headless: the structure the game classes rely on.
#include <gtest/gtest.h>

#include "engine/input/drag_rotate.hpp"
#include "engine/input/inject.hpp"
#include "engine/input/multi_finger_drag.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/runner.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/render/trail.hpp"
#include "game/ball_pooling_manager.hpp"
#include "game/custom_event_manager.hpp"
#include "game/game_manager.hpp"
#include "game/stage_manager.hpp"
#include "game/start_ball_set.hpp"
#include "presentation/follow_cam.hpp"
#include "presentation/ui_manager.hpp"
#include "tests/scenes/scene_fixture.hpp"
#include "track/cannon_controller.hpp"
#include "track/wall_rotator.hpp"
#include "track/wall_state.hpp"

using namespace ballgate;
using namespace engine;
using namespace ballgate::scenetest;

namespace {

constexpr int kLengths[7] = {5, 8, 6, 8, 9, 5, 8};

int ActiveChildren(const Transform& t) {
  int n = 0;
  for (int i = 0; i < t.childCount(); ++i) n += t.GetChild(i)->gameObject().activeSelf() ? 1 : 0;
  return n;
}

}  // namespace

TEST(GameSceneTest, TheTrackHasTheCylinderSlotsRoadAndStartingBalls) {
  SceneWorld w(RealLevel(), 0);
  Transform& rotator = w.scene.rotator->transform();
  WallRotator* wr = WallRotator::instance.get();
  ASSERT_TRUE(wr);
  EXPECT_EQ(&wr->transform(), &rotator);
  EXPECT_TRUE(rotator.gameObject().GetComponent<DragRotate>());
  EXPECT_TRUE(rotator.gameObject().GetComponent<MultiFingerDrag>());
  Transform* pieces = rotator.GetChild(0);
  EXPECT_EQ(wr->cylinderSet.get(), pieces) << "child 0 is the cylinder set";
  ASSERT_EQ(pieces->childCount(), 30);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(pieces->GetChild(i)->gameObject().activeSelf(), i < 15) << "piece " << i;

  StageManager* sm = StageManager::instance.get();
  ASSERT_TRUE(sm);
  EXPECT_EQ(sm->testStageNum, 0);
  ASSERT_EQ(sm->stageList.size(), 10u);
  for (int s = 0; s < 10; ++s) {
    EXPECT_EQ(sm->stageList[s]->transform().childCount(), s < 5 ? 9 : 10) << "slot " << s << ", its template placed";
  }
  // Stage 0: five segments, template 0 of slots 0..4 turning with the rotator, 18 units apart.
  EXPECT_EQ(rotator.childCount(), 1 + 5);
  for (int s = 0; s < 5; ++s) {
    Transform* tmpl = rotator.GetChild(1 + s);
    EXPECT_TRUE(tmpl->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(tmpl->position().z, 18.f * s);
    EXPECT_EQ(tmpl->gameObject().name(), "Stage" + std::to_string(s + 1) + "-1");
  }
  // Every child of a wall group is a gate with a trigger and a label.
  int gates = 0;
  for (int s = 0; s < 5; ++s) {
    Transform* tmpl = rotator.GetChild(1 + s);
    for (int g = 0; g < tmpl->childCount(); ++g) {
      Transform* group = tmpl->GetChild(g);
      if (group->gameObject().name().rfind("Group", 0) != 0) continue;
      for (int k = 0; k < group->childCount(); ++k) {
        GameObject& gate = group->GetChild(k)->gameObject();
        auto* ws = gate.GetComponent<WallState>();
        ASSERT_TRUE(ws) << gate.name();
        auto* box = gate.GetComponent<BoxCollider>();
        ASSERT_TRUE(box && box->isTrigger()) << gate.name();
        auto* label = gate.GetComponentInChildren<TextMesh>();
        ASSERT_TRUE(label) << gate.name();
        EXPECT_EQ("Gate " + label->text(), gate.name());
        // Near the wall, so that turned to the floor it stands among the balls.
        const Vector3 local = gate.transform().localPosition();
        EXPECT_NEAR(std::hypot(local.x, local.y), 2.f, 1e-4f);
        ++gates;
      }
    }
  }
  EXPECT_GE(gates, 10);

  ASSERT_EQ(sm->roadCols.size(), 24u);
  for (int i = 0; i < 24; ++i) {
    BoxCollider& road = *sm->roadCols[i];
    EXPECT_FALSE(road.isTrigger());
    EXPECT_FLOAT_EQ(road.center().z, 45.f);
    EXPECT_FLOAT_EQ(road.size().z, 96.f);
    const Vector3 down = road.transform().rotation() * Vector3(0, -1, 0);
    EXPECT_NEAR(std::remainder(std::atan2(down.x, -down.y) * kRad2Deg - 15.f * i, 360.f), 0.f, 1e-3f) << i;
  }

  Transform& starts = w.scene.startBalls->transform();
  ASSERT_EQ(starts.childCount(), 20);
  for (int k = 0; k < 20; ++k) {
    GameObject& b = starts.GetChild(k)->gameObject();
    EXPECT_EQ(b.activeSelf(), k < 5) << k;
    EXPECT_EQ(b.layer(), 9);
    EXPECT_TRUE(b.GetComponent<Rigidbody>()->isKinematic());
    EXPECT_TRUE(b.GetComponent<BallState>()->isStartBall);
    EXPECT_NEAR(b.transform().position().z, 2.5f + 0.64f * (k / 3), 1e-4f);
  }
}

TEST(GameSceneTest, PoolsTemplatesEffectsCameraAndPhysicsSettings) {
  SceneWorld w(RealLevel(), 0);
  BallPoolingManager* pool = BallPoolingManager::instance.get();
  ASSERT_TRUE(pool);
  ASSERT_EQ(pool->transform().childCount(), 1200);
  EXPECT_EQ(pool->ballQueue.size(), 1000u);
  EXPECT_EQ(pool->bulletQueue.size(), 200u);
  EXPECT_EQ(ActiveChildren(pool->transform()), 0) << "copies of hidden templates start hidden";
  EXPECT_EQ(pool->GetTotalBallCount(), 5);
  for (GameObject* t : {w.scene.ballTemplate.get(), w.scene.shotTemplate.get(), w.scene.wallCrash.get(),
                        w.scene.ballCrash.get(), w.scene.bulletHit.get()}) {
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->activeSelf()) << t->name();
  }
  EXPECT_EQ(w.scene.ballTemplate->layer(), 9);
  EXPECT_FLOAT_EQ(w.scene.ballTemplate->GetComponent<SphereCollider>()->radius(), BallState::kResetRadius);
  for (GameObject* fx : {w.scene.wallCrash.get(), w.scene.ballCrash.get(), w.scene.bulletHit.get()}) {
    auto* ps = fx->GetComponent<ParticleSystem>();
    ASSERT_TRUE(ps) << fx->name();
    EXPECT_TRUE(ps->playOnEnable && ps->hideWhenDone && !ps->loop) << fx->name() << " plays when shown and hides";
  }

  Camera* cam = Camera::main();
  ASSERT_TRUE(cam);
  EXPECT_EQ(&cam->gameObject(), w.scene.camera.get());
  FollowCam* follow = FollowCam::instance.get();
  ASSERT_TRUE(follow);
  Transform* first = w.scene.startBalls->transform().GetChild(0);
  EXPECT_EQ(follow->target.get(), first);
  EXPECT_EQ(follow->endingTarget.get(), &w.scene.endingTarget->transform());
  const Vector3 behind = Vector3(0, first->position().y, first->position().z) + follow->offSet;
  EXPECT_NEAR(glm::length(cam->transform().position() - behind), 0.f, 1e-4f);
  EXPECT_NEAR(cam->transform().eulerAngles().x, 22.f, 1e-3f);
  // A crowd reads as a crowd: a ball at the follow distance is about a twentieth of a portrait
  // screen's width, and no ball on the floor comes near the lens.
  const float depth = glm::dot(first->position() - cam->transform().position(), cam->transform().forward());
  const float halfWidth = depth * std::tan(cam->fieldOfView * 0.5f * kDeg2Rad) * 9.f / 16.f;
  EXPECT_NEAR(0.6f / (2.f * halfWidth), 1.f / 20.f, 0.01f);
  EXPECT_GT(follow->offSet.y, 3.f) << "well above the balls";
  EXPECT_LT(follow->followCeiling, 2.5f) << "and never through the tube's roof";
  EXPECT_EQ(cam->transform().childCount(), 2);

  PhysicsWorld* world = PhysicsWorld::Current();
  EXPECT_GT(world->gravity().z, 0.f) << "leaning along the track";
  EXPECT_NEAR(world->gravity().y, -9.81f, 1e-4f);
  EXPECT_TRUE(UIManager::instance && CustomEventManager::instance && GameManager::instance);
  EXPECT_EQ(GameManager::instance->ballMat.get(),
            w.scene.ballTemplate->GetComponentInChildren<MeshRenderer>(true)->material.get());
}

TEST(GameSceneTest, TheEndingAreaHoldsBothVariantsTheCannonGoldBoxAndGems) {
  SceneWorld w(RealLevel(), 0);
  Transform& ending = w.scene.endingSet->transform();
  EXPECT_EQ(&ending, StageManager::instance->endingSet.get());
  EXPECT_FLOAT_EQ(ending.position().z, 90.f);
  ASSERT_TRUE(EndingManager::instance);
  EXPECT_EQ(EndingManager::instance->endingSet[0].get(), w.scene.castleEnding.get());
  EXPECT_EQ(EndingManager::instance->endingSet[1].get(), w.scene.enemyEnding.get());
  EXPECT_FALSE(w.scene.castleEnding->activeSelf());
  EXPECT_TRUE(w.scene.enemyEnding->activeSelf()) << "stage 0 ends with the enemies";
  for (GameObject* part : {w.scene.goalLine.get(), w.scene.cannonBase.get(), w.scene.aimPoint.get(),
                           w.scene.goldBox.get(), w.scene.gemBurst.get(), w.scene.castleEnding.get(),
                           w.scene.enemyEnding.get(), w.scene.endingTarget.get()}) {
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->transform().IsChildOf(ending)) << part->name() << " moves with the ending";
  }
  auto* goal = w.scene.goalLine->GetComponent<BoxCollider>();
  ASSERT_TRUE(goal && goal->isTrigger());

  // The cannon: child 0 of its parent; child 1 shows while it waits for the first tap.
  Transform& base = w.scene.cannonBase->transform();
  EXPECT_EQ(base.GetChild(0)->gameObject().GetComponent<CannonController>(), CannonController::instance.get());
  EXPECT_EQ(base.GetChild(1)->gameObject().name(), "WaitingForTap");
  EXPECT_TRUE(base.GetChild(1)->gameObject().activeSelf());
  const Vector3 aim = w.scene.aimPoint->transform().position() - ending.position();
  EXPECT_TRUE(aim.x >= -3 && aim.x <= 3 && aim.y >= -1.2f && aim.y <= 6) << "inside the aim clamps";
  EXPECT_GT(aim.z, base.localPosition().z + 6.f);
  EXPECT_LT(aim.z, base.localPosition().z + 15.f);

  // The gold box at (0, 2) at the aim point's depth, its lid at child 1; the gems under it.
  Transform& gold = w.scene.goldBox->transform();
  EXPECT_NEAR(gold.position().x, 0.f, 1e-5f);
  EXPECT_NEAR(gold.position().y, 2.f, 1e-5f);
  EXPECT_NEAR(gold.position().z, w.scene.aimPoint->transform().position().z, 1e-4f);
  EXPECT_EQ(gold.GetChild(1)->gameObject().name(), "Lid");
  Transform& gems = w.scene.gemBurst->transform();
  ASSERT_EQ(gems.childCount(), 30);
  EXPECT_LT(gems.position().y, gold.position().y);
  for (int i = 0; i < 30; ++i) {
    GameObject& gem = gems.GetChild(i)->gameObject();
    EXPECT_TRUE(gem.GetComponent<Rigidbody>()) << i;
    ASSERT_GE(gem.transform().childCount(), 1);
    EXPECT_TRUE(gem.transform().GetChild(0)->gameObject().GetComponent<TrailRenderer>()) << i;
  }

  // The enemy variant: 40 runners, then the two children that are not enemies.
  Transform& enemies = w.scene.enemyEnding->transform();
  ASSERT_EQ(enemies.childCount(), 42);
  for (int i = 0; i < 40; ++i) {
    GameObject& e = enemies.GetChild(i)->gameObject();
    EXPECT_TRUE(e.GetComponent<Animator>() && e.GetComponent<BoxCollider>()) << i;
    EXPECT_TRUE(e.GetComponent<Animator>()->HasParameter("Die"));
    EXPECT_FALSE(e.activeSelf()) << "woken at the goal";
    EXPECT_GT(e.transform().localPosition().z, base.localPosition().z + 5.f);
  }
  EXPECT_EQ(enemies.GetChild(40)->gameObject().name(), "EnemyDie");

  // The castle variant: ten castles of 20 to 60 boxes on layer 11, above the pit and its checker.
  Transform& castles = w.scene.castleSet->transform();
  ASSERT_EQ(castles.childCount(), 10);
  const Vector3 checker = w.scene.boxChecker->transform().position();
  for (int c = 0; c < 10; ++c) {
    Transform& castle = *castles.GetChild(c);
    EXPECT_GE(castle.childCount(), 20);
    EXPECT_LE(castle.childCount(), 60);
    for (int b = 0; b < castle.childCount(); ++b) {
      GameObject& box = castle.GetChild(b)->gameObject();
      EXPECT_EQ(box.layer(), 11);
      EXPECT_TRUE(box.GetComponent<Rigidbody>() && box.GetComponent<BoxCollider>());
      EXPECT_GT(box.transform().position().y, -1.5f) << "standing boxes are above the reset line";
      const Vector3 d = box.transform().position() - checker;
      EXPECT_TRUE(std::fabs(d.x) <= 5 && std::fabs(d.y) <= 5 && std::fabs(d.z) <= 5) << "within the break's reach";
    }
  }
  auto* pit = w.scene.boxChecker->GetComponent<BoxCollider>();
  ASSERT_TRUE(pit && pit->isTrigger());
  EXPECT_LT(pit->bounds().max().y, -1.5f) << "the checker lies below the platform";
  // A shot can throw a box well past the platform and over the pit walls; it must still count.
  const Bounds b = pit->bounds();
  for (Vector3 landing : {Vector3(0, -5, 0), Vector3(18, -5, 12), Vector3(-18, -8, -6), Vector3(0, -10, 30)}) {
    EXPECT_TRUE(b.Contains(checker + landing)) << landing.x << " " << landing.y << " " << landing.z;
  }
}

TEST(GameSceneTest, EveryFixedStageBuildsWithItsLengthAndEnding) {
  for (int stage = 0; stage <= 6; ++stage) {
    SceneWorld w(RealLevel(), stage);
    const int L = kLengths[stage];
    StageManager* sm = StageManager::instance.get();
    EXPECT_EQ(sm->stageLength, L) << stage;
    EXPECT_FLOAT_EQ(w.scene.endingSet->transform().position().z, 18.f * L) << stage;
    EXPECT_FLOAT_EQ(sm->roadCols[0]->size().z, 18.f * L + 6.f);
    Transform& rotator = w.scene.rotator->transform();
    ASSERT_EQ(rotator.childCount(), 1 + L) << stage;
    for (int s = 0; s < L; ++s) {
      EXPECT_EQ(rotator.GetChild(1 + s)->gameObject().name(), "Stage" + std::to_string(s + 1) + "-" + std::to_string(stage + 1));
      EXPECT_GT(rotator.GetChild(1 + s)->childCount(), 0) << "stage " << stage << " segment " << s;
    }
    const bool castle = stage != 0 && (stage == 1 || stage % 3 == 0);
    EXPECT_EQ(w.scene.castleEnding->activeSelf(), castle) << stage;
    EXPECT_EQ(w.scene.enemyEnding->activeSelf(), !castle) << stage;
    EXPECT_EQ(ActiveChildren(*rotator.GetChild(0)), std::max(15, 3 * L)) << stage;
  }
}

TEST(GameSceneTest, AClearWithBallsStillOnTheTrackRaisesNoFailScreen) {
  SceneWorld w(RealLevel(), 0);
  BallPoolingManager& pool = *BallPoolingManager::instance;
  // Balls on the track, the goal reached: the state at the end of a stage.
  for (int i = 0; i < 3; ++i) {
    BallState* b = pool.GetBall();
    ASSERT_TRUE(b);
    b->SetBallStateValue({0.f, -2.2f, 60.f + i}, Vector3(0.f), 0);
    b->gameObject().SetActive(true);
  }
  CannonController::instance->StartFire();
  const int failsBefore = UIManager::instance->failShown;
  CustomEventManager::instance->ResetStageEvent.Invoke();
  EXPECT_EQ(UIManager::instance->failShown, failsBefore) << "the pool returned its balls before the cannon forgot the goal";
  EXPECT_EQ(ActiveChildren(pool.transform()), 0);
  EXPECT_EQ(pool.GetTotalBallCount(), StartBallSet::instance->startBallCount);
}

// A hard knock can push a ball through the tube's wall or past the back stop, and then it falls
// for ever: the stage must still end, so a ball that has left the tube is lost. One that stays
// inside, however high it flies, is left alone.
TEST(GameSceneTest, ABallThatLeftTheTubeIsLostSoTheStageStillFails) {
  SceneWorld w(RealLevel(), 0);
  BallPoolingManager& pool = *BallPoolingManager::instance;
  auto launch = [&](Vector3 at, Vector3 velocity) -> BallState& {
    BallState* b = pool.GetBall();
    EXPECT_TRUE(b);
    b->SetBallStateValue(at, velocity, 0);
    b->gameObject().SetActive(true);
    return *b;
  };
  const int live = pool.GetTotalBallCount();
  BallState& high = launch({0.f, 1.9f, 40.f}, {1.f, 3.f, 4.f});
  w.engine.StepSeconds(0.6);
  EXPECT_TRUE(high.gameObject().activeSelf());
  EXPECT_EQ(high.gameObject().layer(), 9);
  EXPECT_EQ(pool.GetTotalBallCount(), live + 1);
  pool.ReturnBall(high);

  // Below the tube, beside it, and behind the back stop; then the starting balls are gone too.
  const Vector3 out[][2] = {{{0.5f, -5.f, 20.f}, {0.f, -3.f, 0.f}},
                            {{3.6f, 0.f, 30.f}, {12.f, 0.f, 2.f}},
                            {{0.f, -2.2f, -6.f}, {0.f, 0.f, -20.f}}};
  std::vector<BallState*> lost;
  for (const auto& o : out) lost.push_back(&launch(o[0], o[1]));
  Transform& starts = w.scene.startBalls->transform();
  for (int k = 0; k < StartBallSet::instance->startBallCount; ++k) {
    pool.ReturnBall(*starts.GetChild(k)->gameObject().GetComponent<BallState>());
  }
  const int failsBefore = UIManager::instance->failShown;
  EXPECT_EQ(pool.GetTotalBallCount(), 3);
  w.engine.StepSeconds(1.0);
  for (BallState* b : lost) EXPECT_FALSE(b->gameObject().activeSelf()) << b->transform().position().z;
  EXPECT_EQ(pool.GetTotalBallCount(), 0);
  EXPECT_EQ(UIManager::instance->failShown, failsBefore + 1) << "no ball left and none at the goal: the stage is lost";
}

namespace {

// A castle stage with one box left of its castle and the cannon firing 1000 shots wherever the
// test aims.
struct LoneBox {
  SceneWorld w{RealLevel(), 1};
  Transform& set = w.scene.castleSet->transform();
  CannonController& cannon = *CannonController::instance;
  Transform& aim = *cannon.targetPoint;
  Transform* box = nullptr;
  float half = 0.f;

  LoneBox() {
    for (int c = 0; c < set.childCount(); ++c) {
      Transform& castle = *set.GetChild(c);
      if (!castle.gameObject().activeSelf()) continue;
      for (int b = 1; b < castle.childCount(); ++b) castle.GetChild(b)->gameObject().SetActive(false);
      box = castle.GetChild(0);
      half = box->localScale().x * 0.5f;
    }
    cannon.StartFire();
    cannon.ballCount = 1000;
    w.engine.StepSeconds(1.1);
    AimOver();
    input::Tap({270.f, 400.f});  // the first tap fires
    w.engine.Frame();
  }
  bool ready() const { return box && cannon.isTouch && w.scene.castleEnding->activeSelf(); }

  void AimOver() { aim.SetPosition({0.f, 6.f, aim.position().z}); }
  // The box at rest at (x across, z along) on the platform's top, while the shots pass over it.
  Vector3 Place(Vector2 spot) {
    AimOver();
    w.engine.StepSeconds(0.5);
    box->SetPositionAndRotation(set.TransformPoint({spot.x, half + 0.01f, spot.y}), set.rotation());
    auto* rb = box->gameObject().GetComponent<Rigidbody>();
    rb->SetVelocity(Vector3(0.f));
    rb->SetAngularVelocity(Vector3(0.f));
    w.engine.StepSeconds(0.3);
    return box->position();
  }
  // The aim point put where a drag towards `p` takes it: on the line from the cannon through
  // `p`, held at its window's edge if it can go no further.
  void AimAt(Vector3 p) {
    const Vector3 from = cannon.transform().position();
    aim.SetPosition(from + (p - from) * ((aim.position().z - from.z) / (p.z - from.z)));
  }
};

}  // namespace

// The cannon reaches every box that rests on the castle platform: a box pushed to any edge of the
// platform, front or back, is hit by the cannon's own shots once the aim point is dragged towards
// it as far as its window lets it go. A box out of reach would stand for good and the castle never
// break.
TEST(GameSceneTest, TheCannonReachesABoxAnywhereOnTheCastlePlatform) {
  LoneBox l;
  ASSERT_TRUE(l.ready());
  const Vector3 platform = l.w.scene.castleEnding->transform().Find("Platform")->localScale();
  const float ex = platform.x * 0.5f - l.half - 0.05f, ez = platform.z * 0.5f - l.half - 0.05f;
  for (const Vector2 spot : {Vector2(ex, -ez), Vector2(-ex, -ez), Vector2(ex, 0.f), Vector2(-ex, 0.f),
                             Vector2(ex, ez), Vector2(-ex, ez)}) {
    SCOPED_TRACE(::testing::Message() << "box at x " << spot.x << ", z " << spot.y << " on the platform");
    const Vector3 rest = l.Place(spot);
    ASSERT_LT(glm::distance(rest, l.set.TransformPoint({spot.x, l.half, spot.y})), 0.2f) << "it rests there";
    l.AimAt(rest);
    l.w.engine.StepSeconds(0.8);
    EXPECT_GT(glm::distance(l.box->position(), rest), 0.3f) << "the shots knock it";
  }
}

// A shot that meets a box knocks it away from the cannon, wherever along its flight the box
// stands: a shot moves 0.6 a physics step, and one found deep in a box was pushed out through a
// side or the far face, along which it was leaving, so the box got nothing.
TEST(GameSceneTest, AShotKnocksABoxAwayWhereverItMeetsIt) {
  LoneBox l;
  ASSERT_TRUE(l.ready());
  // Across the platform, at depths a step's flight (0.6) apart in tenths, the shot's aim at the
  // middle of the box's front and near its sides.
  for (int k = 0; k < 30; ++k) {
    const Vector2 spot(-2.5f + 5.f * static_cast<float>(k % 5) / 4.f, -1.f + 0.1f * static_cast<float>(k / 5));
    SCOPED_TRACE(::testing::Message() << "box at x " << spot.x << ", z " << spot.y);
    const Vector3 rest = l.Place(spot);
    const float across = static_cast<float>(k % 3 - 1) * l.half * 0.85f;
    l.AimAt(rest + l.set.rotation() * Vector3(across, 0.f, -l.half));
    l.w.engine.StepSeconds(0.6);  // the first shots arrive
    EXPECT_GT(l.box->position().z - rest.z, 0.1f) << "knocked away from the cannon";
  }
}
