#pragma once
// A small real track on the engine: the managers, the pools with real balls and shots, 20 starting
// balls, the rotator with its touch components, a start screen with one button, the follow camera,
// and the ending at z = 90 with the goal line, the cannon, its aim point and the gold box. Gates
// are added by each test. Gravity is off and balls pass through one another, so a ball launched
// with a velocity flies straight through whatever gates lie ahead of it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/input/inject.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/text_mesh.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_system.hpp"
#include "game/ball_pooling_manager.hpp"
#include "tests/game/ball_kit.hpp"
#include "game/custom_event_manager.hpp"
#include "game/game_manager.hpp"
#include "game/start_ball_set.hpp"
#include "presentation/follow_cam.hpp"
#include "presentation/haptic_manager.hpp"
#include "presentation/particle_manager.hpp"
#include "presentation/ui_manager.hpp"
#include "track/aim_point_drag.hpp"
#include "track/cannon_controller.hpp"
#include "track/enemy_manager.hpp"
#include "track/gem_effect.hpp"
#include "track/gold_box.hpp"
#include "track/goal_line.hpp"
#include "track/wall_rotator.hpp"
#include "track/wall_state.hpp"

namespace ballgate::tracktest {
using namespace engine;  // tests reach past the game's own names

// The angle between two rotations, in degrees (either sign of a quaternion).
inline float DegreesBetween(Quaternion a, Quaternion b) {
  const float d = std::min(1.f, std::fabs(glm::dot(a, b)));
  return glm::degrees(2.f * std::acos(d));
}

// Every pooled ball and shot shown, with where, how fast and in which frame.
struct ShowLog {
  struct Entry {
    std::uint64_t frame;
    Vector3 position;
    Vector3 velocity;
    GameObject* object;
    bool shot;
  };
  ShowLog() { entries.reserve(8192); }
  std::vector<Entry> entries;
  std::vector<Entry> Of(bool shot, std::size_t from = 0) const {
    std::vector<Entry> out;
    for (std::size_t i = from; i < entries.size(); ++i) {
      if (entries[i].shot == shot) out.push_back(entries[i]);
    }
    return out;
  }
};

// On the ball and shot templates, so every pooled copy reports being shown.
class ShowProbe : public Behaviour {
 public:
  ShowLog* log = nullptr;
  bool shot = false;
  void OnEnable() override {
    auto* rb = GetComponent<Rigidbody>();
    if (log) log->entries.push_back({Time::frameCount, transform().position(), rb ? rb->velocity() : Vector3(0.f), &gameObject(), shot});
  }
};

// The live-ball count as each frame is drawn (LateUpdate).
class CountRecorder : public Behaviour {
 public:
  CountRecorder() { counts.reserve(4096); }
  std::vector<int> counts;
  void LateUpdate() override {
    if (auto* pool = BallPoolingManager::instance.get()) counts.push_back(pool->GetTotalBallCount());
  }
};

struct TrackWorld {
  static constexpr float kEndZ = 90.f;
  static inline const Vector3 kCannonPos{0.f, -1.f, 92.f};
  static inline const Vector3 kAimStart{0.f, 1.f, 12.f};  // local to the ending
  static inline const Vector2 kButtonPoint{45.f, 915.f};  // the start screen's option button
  static inline const Vector2 kOpenPoint{270.f, 400.f};   // over no UI

  explicit TrackWorld(bool enemyStage = false) {
    engine.AddSystem<InputSystem>();
    engine.AddSystem<UISystem>();
    engine.AddSystem<PhysicsWorld>();
    engine.AddSystem<tween::TweenSystem>();
    engine.BuildScene("Track", [this, enemyStage](Scene&) { Build(enemyStage); });
    engine.Frame();  // Start
  }

  Engine engine;
  ShowLog log;
  MaterialPtr ballMat = std::make_shared<Material>("Ball");
  Ref<GameObject> camera, enemies, optionButton;
  Ref<CountRecorder> recorder;

  WallRotator& rotator() { return *WallRotator::instance; }
  CannonController& cannon() { return *CannonController::instance; }
  BallPoolingManager& pool() { return *BallPoolingManager::instance; }
  FollowCam& cam() { return *FollowCam::instance; }
  Transform& startBall(int k) { return *StartBallSet::instance->transform().GetChild(k); }

  // A pooled ball handed out as a gate would, placed and shown.
  BallState& Launch(Vector3 position, Vector3 velocity) {
    BallState* b = pool().GetBall();
    b->SetBallStateValue(position, velocity, 0);
    b->gameObject().SetActive(true);
    return *b;
  }

  // A wall group: a child of a segment on the rotator, at depth z, its walls where the test puts
  // them whatever the rotator's turn.
  Transform& Group(float z) {
    auto& segment = CreateGameObject("Segment", &rotator().transform());
    auto& group = CreateGameObject("Group", &segment.transform());
    group.transform().SetPositionAndRotation({0, 0, z}, QuaternionIdentity());
    return group.transform();
  }

  // A gate in `group` at a local position: a trigger box, its label and its pass effect.
  WallState& Gate(Transform& group, WallState::State state, int value, Vector3 localPos, int mulLevel = 0,
                  Vector3 triggerSize = {1.2f, 1.2f, 0.4f}) {
    auto& wall = CreateGameObject("Wall", &group);
    wall.SetActive(false);  // configured first, then shown: OnEnable takes the counter and writes the label
    wall.transform().SetLocalPosition(localPos);
    auto& box = wall.AddComponent<BoxCollider>();
    box.SetSize(triggerSize);
    box.SetTrigger(true);
    auto& label = CreateGameObject("Label", &wall.transform());
    auto& text = label.AddComponent<TextMesh>();
    auto& effect = CreateGameObject("PassEffect", &wall.transform());
    effect.SetActive(false);
    auto& ws = wall.AddComponent<WallState>();
    ws.myState = state;
    ws.calcValue = value;
    ws.mulLevel = mulLevel;
    ws.myText = &text;
    ws.passEffect = &effect;
    wall.SetActive(true);
    return ws;
  }

  // Balls straight into the goal trigger, so the cannon is loaded with `shots` (the five starting
  // balls count). Returns after the frame of the crossing.
  void LoadCannon(int shots) {
    for (int i = 0; i < shots - StartBallSet::instance->startBallCount; ++i) Launch({0, -1, kEndZ}, {0, 0, 1});
    engine.Step(2);
  }

  // Loads, lets the 1 s turn pass and taps to fire; returns after the tap's frame.
  void LoadAndFire(int shots) {
    LoadCannon(shots);
    engine.Step(62);
    Tap(kOpenPoint);
  }

  void Tap(Vector2 p) {
    input::Tap(p);
    engine.Frame();
  }

 private:
  void Build(bool enemyStage) {
    Physics::SetGravity({0, 0, 0});
    Physics::IgnoreLayerCollision(9, 9);

    auto& managers = testkit::MakeManagers(ballMat);
    managers.AddComponent<HapticManager>();
    recorder = &managers.AddComponent<CountRecorder>();

    auto& canvas = CreateCanvas("StartScreen");
    auto& rect = CreateRect("OptionButton", canvas.transform(), {{0, 1}, {0, 1}, {0, 1}, {40, -40}, {110, 110}});
    rect.gameObject().AddComponent<Image>();
    rect.gameObject().AddComponent<Button>();
    optionButton = &rect.gameObject();

    auto& ball = testkit::MakeBallTemplate();
    ball.AddComponent<ShowProbe>().log = &log;

    auto& shot = testkit::MakeShotTemplate();
    auto& shotProbe = shot.AddComponent<ShowProbe>();
    shotProbe.log = &log;
    shotProbe.shot = true;

    testkit::MakePool(ball, shot);

    auto& starts = CreateGameObject("StartBalls");
    for (int k = 0; k < 20; ++k) {
      testkit::MakeStartBall(starts.transform(), {0.f, -2.2f, 2.f + 0.3f * k});
    }
    starts.AddComponent<StartBallSet>();

    // Turned a little at creation, so its start rotation is not the identity.
    auto& rotatorObj = CreateGameObject("Rotator");
    rotatorObj.transform().SetRotation(Euler(0, 0, 10));
    rotatorObj.AddComponent<DragRotate>();
    rotatorObj.AddComponent<MultiFingerDrag>();
    rotatorObj.AddComponent<WallRotator>();
    CreateGameObject("CylinderSet", &rotatorObj.transform());

    auto& ending = CreateGameObject("EndingSet");
    ending.transform().SetPosition({0, 0, kEndZ});
    auto& goal = CreateGameObject("GoalLine", &ending.transform());
    auto& goalBox = goal.AddComponent<BoxCollider>();
    goalBox.SetSize({6, 6, 0.5f});
    goalBox.SetTrigger(true);
    goal.AddComponent<GoalLine>();

    auto& cannonSet = CreateGameObject("CannonSet", &ending.transform());
    auto& cannonObj = CreateGameObject("Cannon", &cannonSet.transform());
    CreateGameObject("TapHint", &cannonSet.transform());  // child 1: shown until the first tap
    cannonObj.transform().SetPosition(kCannonPos);
    auto& body = CreateGameObject("Body", &cannonObj.transform());
    auto& muzzle = CreateGameObject("Muzzle", &cannonObj.transform());
    muzzle.SetActive(false);
    auto& fx = muzzle.AddComponent<ParticleSystem>();
    fx.loop = true;
    auto& aim = CreateGameObject("AimPoint", &ending.transform());
    aim.transform().SetLocalPosition(kAimStart);
    aim.AddComponent<AimPointDrag>().SetEnabled(false);
    auto& cc = cannonObj.AddComponent<CannonController>();
    cc.targetPoint = &aim.transform();
    cc.cannonBody = &body.transform();
    cc.cannonEffect = &fx;

    auto& goldBox = CreateGameObject("GoldBox", &ending.transform());
    goldBox.AddComponent<GoldBox>();
    goldBox.AddComponent<GemEffect>();

    auto& enemyObj = CreateGameObject("Enemies", &ending.transform());
    enemyObj.AddComponent<EnemyManager>();
    enemyObj.SetActive(enemyStage);
    enemies = &enemyObj;

    auto& endPoint = CreateGameObject("EndingPoint", &ending.transform());

    auto& camObj = CreateGameObject("Camera");
    camObj.transform().SetPosition({0.f, -0.6f, -0.5f});
    camObj.transform().SetRotation(Euler(22, 0, 0));
    CreateGameObject("Decoration", &camObj.transform());
    CreateGameObject("Light", &camObj.transform());
    auto& fc = camObj.AddComponent<FollowCam>();
    fc.target = starts.transform().GetChild(0);
    fc.endingTarget = &endPoint.transform();
    camera = &camObj;
  }
};

}  // namespace ballgate::tracktest
