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

// A wheel turning about local X: an iron rim, spokes and a hub.
void Wheel(Transform& parent, const Palette& p, Vector3 at, float radius) {
  GameObject& wheel = Node("Wheel", &parent, at);
  wheel.transform().SetLocalRotation(Euler(0.f, 90.f, 0.f));  // the pieces run along Z: now along X
  PieceNode("Rim", &wheel.transform(), p.cannonDark, {radius * 0.72f, radius * 0.28f, 0.1f, 360.f});
  PieceNode("Hub", &wheel.transform(), p.cannonDark, {0.f, radius * 0.26f, 0.16f, 360.f});
  for (int k = 0; k < 3; ++k) {
    GameObject& spoke = MeshNode("Spoke", &wheel.transform(), MeshKind::Box, p.wood, Vector3(0.f),
                                 {0.05f, radius * 1.5f, 0.05f});
    spoke.transform().SetLocalRotation(Euler(0.f, 0.f, 60.f * k));
  }
}

void BuildCannon(const Palette& p, Transform& ending, GameScene& out) {
  GameObject& base = Node("CannonBase", &ending, {0.f, kDeckY, kCannonZ});
  // Child 0: the cannon, which turns to its aim point: a barrel on a wheeled carriage.
  GameObject& cannon = Node("Cannon", &base.transform(), {0.f, kCannonY - kDeckY, 0.f});
  // Child 1: shown while the cannon waits for the first tap.
  GameObject& waiting = Node("WaitingForTap", &base.transform(), {0.f, 0.04f, 0.f});
  GameObject& ring = PieceNode("Ring", &waiting.transform(), p.glow, {1.25f, 0.14f, 0.05f, 360.f}, {0.f, 0.52f, 0.f});
  ring.transform().SetLocalRotation(Euler(90.f, 0.f, 0.f));  // lying flat around the plinth
  GameObject& sparkle = Node("Sparkle", &waiting.transform(), {0.f, 0.6f, 0.f});
  AddEffect(sparkle, {.count = 40, .rate = 14.f, .speed = 0.8f, .cone = 20.f, .radius = 1.1f, .lifetime = 1.f,
                      .size = 0.12f, .start = {1.f, 0.9f, 0.5f, 0.9f}, .end = {1.f, 0.9f, 0.5f, 0.f}});
  // It emits along its local +Z: turned to rise.
  sparkle.transform().SetLocalRotation(Euler(-90.f, 0.f, 0.f));
  // Child 2: a round stone plinth, with its shade on the deck.
  GameObject& plinth = PieceNode("Pedestal", &base.transform(), p.rock, {0.f, 1.1f, 0.5f, 360.f}, {0.f, 0.25f, 0.f});
  plinth.transform().SetLocalRotation(Euler(90.f, 0.f, 0.f));
  ContactShade(base.transform(), {0.f, 0.02f, 0.f}, 3.4f, p);

  // The carriage: two wooden cheeks on a bed, two big wheels in front and two small behind.
  Transform& c = cannon.transform();
  for (float x : {-0.34f, 0.34f}) MeshNode("Cheek", &c, MeshKind::Box, p.wood, {x, -0.36f, -0.15f}, {0.14f, 0.5f, 1.2f});
  MeshNode("Bed", &c, MeshKind::Box, p.wood, {0.f, -0.6f, -0.15f}, {0.56f, 0.14f, 1.2f});
  MeshNode("Axle", &c, MeshKind::Box, p.cannonDark, {0.f, -0.46f, 0.25f}, {1.12f, 0.08f, 0.08f});
  for (float x : {-0.5f, 0.5f}) Wheel(c, p, {x, -0.46f, 0.25f}, 0.34f);
  for (float x : {-0.42f, 0.42f}) Wheel(c, p, {x, -0.58f, -0.6f}, 0.2f);

  // The barrel. Its pivot is behind the breech, so the recoil's squeeze along Z pulls the whole
  // barrel back into the carriage.
  GameObject& barrel = Node("Barrel", &c, {0.f, 0.f, -1.1f});
  Transform& b = barrel.transform();
  PieceNode("Tube", &b, p.cannon, {0.14f, 0.15f, 1.8f, 360.f}, {0.f, 0.f, 1.55f});
  PieceNode("Muzzle", &b, p.cannonDark, {0.15f, 0.19f, 0.2f, 360.f}, {0.f, 0.f, 2.4f});
  for (float z : {0.95f, 1.6f}) PieceNode("Band", &b, p.cannonDark, {0.26f, 0.05f, 0.1f, 360.f}, {0.f, 0.f, z});
  MeshNode("Breech", &b, MeshKind::Sphere, p.cannon, {0.f, 0.f, 0.66f}, Vector3(0.4f));
  MeshNode("Knob", &b, MeshKind::Sphere, p.cannonDark, {0.f, 0.f, 0.42f}, Vector3(0.14f));
  MeshNode("Trunnion", &b, MeshKind::Box, p.cannonDark, {0.f, 0.f, 1.1f}, {0.76f, 0.1f, 0.1f});
  GameObject& effect = Node("FireEffect", &b, {0.f, 0.f, 2.55f});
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

// The gold box is a chest: a banded body, a round lid hinged at the back (child 1) and, inside,
// the treasure's glow that shows when the lid swings open.
void BuildGoldBoxAndGems(const Palette& p, Transform& ending, GameScene& out) {
  // At the aim point's depth, 2 up: where the fast shots go.
  GameObject& gold = Node("GoldBox", &ending, {0.f, 2.f, kTargetZ});
  gold.transform().SetLocalScale(Vector3(0.3f));
  Transform& g = gold.transform();
  MeshNode("Body", &g, MeshKind::Box, p.goldBox, {0.f, -0.1f, 0.f}, {3.f, 2.f, 2.2f});
  GameObject& lid = Node("Lid", &g, {0.f, 0.9f, -1.1f});  // child 1, hinged at the back
  Transform& l = lid.transform();
  // Half a drum across the top, its flat side down.
  GameObject& dome = PieceNode("Dome", &l, p.goldLid, {0.f, 1.1f, 3.f, 180.f}, {0.f, 0.f, 1.1f});
  dome.transform().SetLocalRotation(Euler(0.f, 90.f, 0.f) * Euler(0.f, 0.f, 180.f));
  for (float x : {-1.f, 1.f}) {
    GameObject& band = PieceNode("Band", &l, p.chestBand, {1.1f, 0.08f, 0.3f, 180.f}, {x, 0.f, 1.1f});
    band.transform().SetLocalRotation(Euler(0.f, 90.f, 0.f) * Euler(0.f, 0.f, 180.f));
  }
  MeshNode("Clasp", &l, MeshKind::Box, p.chestBand, {0.f, -0.15f, 2.26f}, {0.55f, 0.7f, 0.14f});
  MeshNode("Keyhole", &l, MeshKind::Box, p.castleDoor, {0.f, -0.2f, 2.34f}, {0.12f, 0.26f, 0.04f});
  for (float x : {-1.f, 1.f}) MeshNode("Band", &g, MeshKind::Box, p.chestBand, {x, -0.1f, 0.f}, {0.3f, 2.04f, 2.26f});
  MeshNode("Foot", &g, MeshKind::Box, p.chestBand, {0.f, -1.05f, 0.f}, {3.12f, 0.22f, 2.32f});
  MeshNode("Treasure", &g, MeshKind::Box, p.treasure, {0.f, 0.86f, 0.f}, {2.8f, 0.1f, 2.f});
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
    ContactShade(enemy.transform(), {0.f, 0.02f, 0.f}, 1.3f, p);
  }
  // Child 40: the die zone just in front of the cannon. Child 41: the arena floor.
  GameObject& die = Node("EnemyDie", &v.transform(), {0.f, kDeckY + 1.f, kCannonZ + 1.6f});
  AddBox(die, Vector3(0.f), {10.f, 2.f, 1.f}, true);
  die.AddComponent<EnemyDie>();
  // The arena's floor; the ground around it is its child, so the roster's count stays as it is.
  GameObject& arena = Node("Arena", &v.transform(), {0.f, kDeckY - 0.5f, 31.f});
  AddBox(arena, Vector3(0.f), {10.f, 1.f, 38.f}, false);
  MeshNode("Path", &arena.transform(), MeshKind::Box, p.path, Vector3(0.f), {10.f, 1.f, 38.f});
  BuildEnemyGround(p, arena.transform());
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
  BuildScenery(p, e);
  BuildEnemyVariant(p, e, out);

  auto& em = ending.AddComponent<EndingManager>();
  em.endingSet = {out.castleEnding, out.enemyEnding};
}

}  // namespace ballgate::scene_parts
