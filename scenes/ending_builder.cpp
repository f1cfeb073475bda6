// The ending area under `endingSet`: goal line, deck, cannon, aim point, gold box, gem burst, and
// the two variants (castle over a pit with its box checker; the enemy roster on an arena).
#include <cmath>

#include "engine/input/multi_finger_drag.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/runner.hpp"
#include "engine/render/trail.hpp"
#include "game/stage_manager.hpp"
#include "scenes/scene_parts.hpp"
#include "track/aim_point_drag.hpp"
#include "track/box_checker.hpp"
#include "track/cannon_controller.hpp"
#include "track/castle_set.hpp"
#include "track/enemy.hpp"
#include "track/enemy_manager.hpp"
#include "track/gem_effect.hpp"
#include "track/goal_line.hpp"
#include "track/gold_box.hpp"

namespace ballgate::scene_parts {

namespace {

GameObject& SolidBlock(const std::string& name, Transform* parent, const MaterialPtr& mat, Vector3 center, Vector3 size) {
  GameObject& go = MeshNode(name, parent, MeshKind::Box, mat, center, size);
  AddBox(go, Vector3(0.f), Vector3(1.f), false);
  return go;
}

void BuildCannon(const Palette& p, Transform& ending, GameScene& out) {
  GameObject& base = Node("CannonBase", &ending, {0.f, kDeckY, kCannonZ});
  // Child 0: the cannon, which turns to its aim point.
  GameObject& cannon = Node("Cannon", &base.transform(), {0.f, kCannonY - kDeckY, 0.f});
  // Child 1: shown while the cannon waits for the first tap.
  GameObject& waiting = Node("WaitingForTap", &base.transform(), {0.f, 0.04f, 0.f});
  GameObject& ring = PieceNode("Ring", &waiting.transform(), p.glow, {1.05f, 0.14f, 0.05f, 360.f});
  ring.transform().SetLocalRotation(Euler(90.f, 0.f, 0.f));  // lying flat around the pedestal
  GameObject& sparkle = Node("Sparkle", &waiting.transform(), {0.f, 0.2f, 0.f});
  AddEffect(sparkle, {.count = 40, .rate = 14.f, .speed = 0.8f, .cone = 20.f, .radius = 1.f, .lifetime = 1.f,
                      .size = 0.12f, .start = {1.f, 0.9f, 0.5f, 0.9f}, .end = {1.f, 0.9f, 0.5f, 0.f}});
  // It emits along its local +Z: turned to rise.
  sparkle.transform().SetLocalRotation(Euler(-90.f, 0.f, 0.f));
  MeshNode("Pedestal", &base.transform(), MeshKind::Box, p.cannonDark, {0.f, 0.45f, 0.f}, {1.3f, 0.9f, 1.3f});

  MeshNode("Turret", &cannon.transform(), MeshKind::Sphere, p.cannon, Vector3(0.f), Vector3(0.95f));
  GameObject& barrel = Node("Barrel", &cannon.transform());
  PieceNode("Tube", &barrel.transform(), p.cannon, {0.17f, 0.14f, 1.3f, 360.f}, {0.f, 0.f, 0.65f});
  PieceNode("Muzzle", &barrel.transform(), p.cannonDark, {0.2f, 0.14f, 0.16f, 360.f}, {0.f, 0.f, 1.28f});
  GameObject& effect = Node("FireEffect", &barrel.transform(), {0.f, 0.f, 1.4f});
  effect.SetActive(false);  // switched on at the first tap
  auto& fx = AddEffect(effect, {.count = 64, .rate = 45.f, .speed = 4.f, .cone = 22.f, .lifetime = 0.25f, .size = 0.35f,
                                .start = {1.f, 0.85f, 0.4f, 0.9f}, .end = {1.f, 0.4f, 0.1f, 0.f}});
  auto& cc = cannon.AddComponent<CannonController>();
  cc.targetPoint = &out.aimPoint->transform();
  cc.cannonBody = &barrel.transform();
  cc.cannonEffect = &fx;
  out.cannonBase = &base;
  out.cannon = &cannon;
}

// Dragged from the first tap on; fed by the rotator's multi-finger drag, the scene's one.
void BuildAimPoint(Transform& ending, GameScene& out) {
  GameObject& aim = Node("AimPoint", &ending, {0.f, kTargetY, kTargetZ});
  auto& drag = aim.AddComponent<AimPointDrag>();
  if (auto* touch = out.rotator ? out.rotator->GetComponent<MultiFingerDrag>() : nullptr) drag.FeedFrom(*touch);
  drag.SetEnabled(false);
  out.aimPoint = &aim;
}

void BuildGoldBoxAndGems(const Palette& p, Transform& ending, GameScene& out) {
  // At the aim point's depth, 2 up: where the fast shots go.
  GameObject& gold = Node("GoldBox", &ending, {0.f, 2.f, kTargetZ});
  gold.transform().SetLocalScale(Vector3(0.3f));
  MeshNode("Body", &gold.transform(), MeshKind::Box, p.goldBox, Vector3(0.f), {3.f, 2.2f, 2.2f});
  GameObject& lid = Node("Lid", &gold.transform(), {0.f, 1.1f, -1.1f});  // child 1, hinged at the back
  MeshNode("Top", &lid.transform(), MeshKind::Box, p.goldLid, {0.f, 0.25f, 1.12f}, {3.15f, 0.5f, 2.3f});
  MeshNode("Clasp", &lid.transform(), MeshKind::Box, p.cannonDark, {0.f, 0.f, 2.28f}, {0.5f, 0.6f, 0.12f});
  AddBox(gold, {0.f, 0.3f, 0.f}, {3.3f, 3.f, 2.6f}, true);
  gold.AddComponent<GoldBox>();
  out.goldBox = &gold;

  // Under the gold box: 30 gems, each with its trail on child 0, hidden until the box opens.
  GameObject& gems = Node("GemBurst", &ending, {0.f, 1.6f, kTargetZ});
  gems.transform().SetLocalScale(Vector3(0.5f));
  for (int i = 0; i < 30; ++i) {
    const float a = 12.f * i * kDeg2Rad;
    const float r = 0.5f + 0.25f * static_cast<float>(i % 3);
    GameObject& gem = Node("Gem " + std::to_string(i), &gems.transform(),
                           {r * std::cos(a), 0.3f * static_cast<float>(i % 2), r * std::sin(a)});
    gem.SetLayer(kGemLayer);
    gem.SetActive(false);
    auto& rb = gem.AddComponent<Rigidbody>();
    rb.mass = 2.5f;
    rb.drag = 0.4f;
    gem.AddComponent<SphereCollider>().SetRadius(0.25f);
    GameObject& trail = Node("Trail", &gem.transform());
    auto& tr = trail.AddComponent<TrailRenderer>();
    tr.time = 0.45f;
    tr.startColor = {0.5f, 1.f, 0.9f, 0.85f};
    tr.endColor = {0.5f, 1.f, 0.9f, 0.f};
    GameObject& look = MeshNode("Look", &gem.transform(), MeshKind::Box, p.gem, Vector3(0.f), Vector3(0.45f));
    look.transform().SetLocalRotation(Euler(45.f, 0.f, 45.f));
  }
  gems.AddComponent<GemEffect>();
  out.gemBurst = &gems;

  GameObject& confetti = Node("ClearParticle", &ending, {0.f, 4.f, kCastleZ});
  confetti.SetActive(false);
  AddEffect(confetti, {.count = 160, .rate = 60.f, .speed = 1.5f, .radius = 2.5f, .lifetime = 2.f, .size = 0.2f,
                       .gravity = 0.25f, .start = {1.f, 0.95f, 0.5f, 1.f}, .end = {1.f, 0.4f, 0.7f, 0.f}});
  gems.GetComponent<GemEffect>()->clearParticle = &confetti;
}

void BuildCastleVariant(const LevelData& level, const Palette& p, Transform& ending, GameScene& out) {
  GameObject& v = Node("CastleEnding", &ending);
  // The floating platform and the pit under it. Loose stacks creep under a leaning gravity, so the
  // platform and the castles stand square to it: leaning back towards the cannon by its angle.
  const Quaternion tilt = Euler(-std::atan2(kTrackGravityZ, 9.81f) * kRad2Deg, 0.f, 0.f);
  const Vector3 top{0.f, kCastleTopY, kCastleZ}, up = tilt * Vector3(0.f, 1.f, 0.f);
  SolidBlock("Platform", &v.transform(), p.deck, top - up * 0.3f, {2.f * kPlatformHalfWidth, 0.6f, 2.f * kPlatformHalfDepth})
      .transform()
      .SetLocalRotation(tilt);
  SolidBlock("PitFloor", &v.transform(), p.pit, {0.f, -9.5f, 21.f}, {26.f, 1.f, 22.f});
  for (float x : {-13.f, 13.f}) SolidBlock("PitWall", &v.transform(), p.pit, {x, -5.5f, 21.f}, {1.f, 8.f, 22.f});
  SolidBlock("PitBack", &v.transform(), p.pit, {0.f, -5.5f, 32.5f}, {26.f, 8.f, 1.f});
  // Far below, hidden by the fog: boxes thrown past the pit come to rest instead of falling for ever.
  GameObject& net = Node("CatchFloor", &v.transform(), {0.f, -30.f, 20.f});
  AddBox(net, Vector3(0.f), {120.f, 1.f, 140.f}, false);

  // Below the platform, within reach of every box: a box knocked off falls through it.
  // Its position is also the centre of the break's blast, which reaches 5 units every way: level
  // with the castle's middle, so it reaches the top boxes as well as the bottom ones.
  GameObject& checker = Node("BoxChecker", &v.transform(), {0.f, 0.f, kCastleZ});
  // The counting volume spans everything below the platform's top, pit and beyond: a shot can
  // throw a box over the pit walls, and a box knocked off must count wherever it falls.
  AddBox(checker, {0.f, -13.f, 8.f}, {60.f, 20.f, 70.f}, true);
  auto& bc = checker.AddComponent<BoxChecker>();
  bc.goldBox = out.goldBox;
  out.boxChecker = &checker;

  GameObject& set = Node("CastleSet", &v.transform(), top);
  set.transform().SetLocalRotation(tilt);
  const float s = level.boxSize;
  for (std::size_t c = 0; c < level.castles.size(); ++c) {
    GameObject& castle = Node("Castle " + std::to_string(c), &set.transform());
    castle.SetActive(false);  // the castle set shows the current one
    const auto& boxes = level.castles[c].boxes;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      const Vector3 pos = boxes[b].position;
      const int tone = static_cast<int>(std::lround(pos.y / s + pos.x / s * 2.f + pos.z / s)) & 1 ? 1 : (b % 5 == 0 ? 2 : 0);
      GameObject& box = MeshNode("Box " + std::to_string(b), &castle.transform(), MeshKind::Box,
                                 p.castleStone[tone], pos, Vector3(s));
      box.SetLayer(kCastleLayer);
      auto& rb = box.AddComponent<Rigidbody>();
      // Heavy enough that a shot knocks a box off rather than flinging it out of the arena.
      rb.mass = 1.5f;
      rb.drag = 0.05f;
      box.AddComponent<BoxCollider>().friction = 0.7f;
    }
  }
  set.AddComponent<CastleSet>().boxChecker = &bc;
  out.castleSet = &set;
  out.castleEnding = &v;
}

void BuildEnemyVariant(const Palette& p, Transform& ending, GameScene& out) {
  GameObject& v = Node("EnemyEnding", &ending);
  // Children 0..39: the roster in ranks of five, facing the cannon; they run along local -Z.
  for (int i = 0; i < kEnemies; ++i) {
    const int rank = i / 5, file = i % 5;
    const float x = -2.4f + 1.2f * file + (rank % 2 ? 0.35f : -0.35f);
    GameObject& enemy = Node("Enemy " + std::to_string(i), &v.transform(), {x, kDeckY, 16.f + 3.5f * rank});
    enemy.SetActive(false);  // woken at the goal
    auto& anim = enemy.AddComponent<Animator>();
    anim.speed = 0.9f + 0.05f * static_cast<float>(i % 5);
    AddBox(enemy, {0.f, 0.8f, 0.f}, {0.9f, 1.6f, 0.7f}, true);
    // Kinematic, so its trigger meets the die zone's.
    enemy.AddComponent<Rigidbody>().SetKinematic(true);
    GameObject& figure = Node("Figure", &enemy.transform());
    figure.transform().SetLocalRotation(Euler(0.f, 180.f, 0.f));
    auto& skin = figure.AddComponent<RunnerRenderer>();
    skin.material = p.enemyAlive;
    enemy.AddComponent<Enemy>().mySkin = &skin;
  }
  // Child 40: the die zone just in front of the cannon. Child 41: the arena floor.
  GameObject& die = Node("EnemyDie", &v.transform(), {0.f, kDeckY + 1.f, kCannonZ + 1.6f});
  AddBox(die, Vector3(0.f), {10.f, 2.f, 1.f}, true);
  die.AddComponent<EnemyDie>();
  SolidBlock("Arena", &v.transform(), p.deck, {0.f, kDeckY - 0.5f, 31.f}, {10.f, 1.f, 38.f});
  auto& em = v.AddComponent<EnemyManager>();
  em.enemyMats = {p.enemyAlive, p.enemyDead};
  em.goldBox = out.goldBox;
  out.enemyEnding = &v;
}

}  // namespace

void BuildEnding(const LevelData& level, const Palette& p, GameScene& out) {
  GameObject& ending = Node("EndingSet", nullptr, {0.f, 0.f, LevelData::kSegmentLength * 5});
  out.endingSet = &ending;
  Transform& e = ending.transform();

  GameObject& goal = Node("GoalLine", &e, {0.f, 0.f, 0.6f});
  AddBox(goal, Vector3(0.f), {6.f, 6.f, 0.6f}, true);
  PieceNode("Mouth", &goal.transform(), p.goal, {2.32f, 0.18f, 0.4f, 360.f}, {0.f, 0.f, -0.8f});
  goal.AddComponent<GoalLine>();
  out.goalLine = &goal;

  SolidBlock("Deck", &e, p.deck, {0.f, kDeckY - 0.5f, 6.f}, {10.f, 1.f, 12.f});
  out.endingTarget = &Node("EndingTarget", &e, {0.f, 0.f, kEndingTargetZ});
  BuildAimPoint(e, out);
  BuildCannon(p, e, out);
  BuildGoldBoxAndGems(p, e, out);
  BuildCastleVariant(level, p, e, out);
  BuildEnemyVariant(p, e, out);

  auto& em = ending.AddComponent<EndingManager>();
  em.endingSet = {out.castleEnding, out.enemyEnding};
}

}  // namespace ballgate::scene_parts
