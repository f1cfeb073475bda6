/*
 * Makes the shared materials and the small building blocks from which the scene's parts are put
 * together. MakePalette creates each material once through MakeMaterial, or through Shiny and
 * Glass on top of it, and hands out shared pointers, so a change to a material shows on whatever
 * uses it. The object helpers stack: Node places an object, MeshNode and PieceNode add a look,
 * SolidBlock adds a collider, and MakeBall combines them with a body and ball state. RingPoint,
 * RingRotation and Chord turn angles around the tube into positions, rotations and widths.
 */
#include <cmath>

#include "engine/physics/rigidbody.hpp"
#include "engine/render/particles.hpp"
#include "game/ball_pooling_manager.hpp"
#include "scenes/scene_parts.hpp"

namespace ballgate::scene_parts {

MaterialPtr MakeMaterial(const char* name, Color color, Color emission) {
  auto m = std::make_shared<Material>(name, color);
  m->SetColor("_EmissionColor", emission);
  // Blending follows from the colour: an alpha below 1 also makes the material double-sided.
  // Shade, with alpha 0.42, gets both flags here without asking for them.
  if (color.a < 1.f) {
    m->transparent = true;
    m->doubleSided = true;
  }
  return m;
}

namespace {
// Added to what is behind it: the balls seen through a pane take on its hue and stay bright.
// A material with its shine set: matte ground, glossy metal.
MaterialPtr Shiny(const char* name, Color color, float glossiness, Color emission = Color::Black()) {
  auto m = MakeMaterial(name, color, emission);
  m->glossiness = glossiness;
  return m;
}

// The emission is the hue scaled by `glow`: PlusGlass, blue 1 and glow 0.25, emits 0.25 blue. An
// `alpha` below 1 matters, since it is what makes MakeMaterial set the transparent and
// double-sided flags.
MaterialPtr Glass(const char* name, Color c, float alpha, float glow) {
  auto m = MakeMaterial(name, {c.r, c.g, c.b, alpha}, {c.r * glow, c.g * glow, c.b * glow, 1.f});
  m->additive = true;
  m->unlit = true;
  return m;
}
}  // namespace

Palette MakePalette() {
  Palette p;
  // Each material also goes into `all`, for the loaded assets.
  auto M = [&p](const char* name, Color color, Color emission = Color::Black()) {
    // The lambda returns a copy of the shared pointer, not a reference into `all`, so later growth
    // of the vector can't invalidate it. Both pointers lead to one material, which is why a
    // glossiness set through `p.ball` afterwards also holds for the entry in `all`.
    return p.all.emplace_back(MakeMaterial(name, color, emission));
  };
  auto G = [&p](const char* name, Color c, float alpha, float glow) { return p.all.emplace_back(Glass(name, c, alpha, glow)); };
  auto S = [&p](const char* name, Color color, float glossiness, Color emission = Color::Black()) {
    return p.all.emplace_back(Shiny(name, color, glossiness, emission));
  };
  p.ball = M("Ball", {1.f, 0.76f, 0.08f});
  p.ball->glossiness = 0.75f;
  p.shot = M("Shot", {1.f, 0.5f, 0.12f}, {0.35f, 0.12f, 0.f, 1.f});
  // Set 0 (sky) and set 1 (sunset); the tube materials are recoloured in place by the colour sets.
  p.cubeSets = {M("CubeSet0", {0.56f, 0.72f, 0.93f}), M("CubeSet1", {0.96f, 0.64f, 0.56f})};
  p.glassSets = {M("GlassSet0", {0.74f, 0.86f, 1.f}, {0.05f, 0.06f, 0.08f, 1.f}),
                 M("GlassSet1", {1.f, 0.82f, 0.7f}, {0.08f, 0.06f, 0.04f, 1.f})};
  // Entries with the same index belong together across cubeSets, glassSets and bgColors here and
  // skyColors, groundSets, hillSets and leafSets below. A further set needs an entry in each of
  // them.
  p.bgColors = {Color32(142, 206, 240), Color32(250, 186, 160)};
  // A material of its own that starts with set 0's colours. Sharing the pointer of cubeSets[0]
  // instead would let a recolouring in place overwrite the stored set.
  p.tubeMain = M("CubeMain", p.cubeSets[0]->color(), p.cubeSets[0]->GetColor("_EmissionColor"));
  p.tubeGlass = M("GlassMain", p.glassSets[0]->color(), p.glassSets[0]->GetColor("_EmissionColor"));
  p.tubeRing = M("TubeRing", {0.36f, 0.48f, 0.74f});
  p.deck = M("Deck", {0.84f, 0.80f, 0.74f});
  p.pit = M("Pit", {0.16f, 0.18f, 0.28f});
  p.castleStone[0] = M("Stone0", {0.88f, 0.69f, 0.47f});
  p.castleStone[1] = M("Stone1", {0.78f, 0.55f, 0.38f});
  p.castleStone[2] = M("Stone2", {0.93f, 0.8f, 0.6f});
  p.goldBox = M("GoldBox", {1.f, 0.78f, 0.16f}, {0.3f, 0.2f, 0.f, 1.f});
  p.goldBox->glossiness = 0.8f;
  p.goldLid = M("GoldLid", {0.96f, 0.66f, 0.1f}, {0.25f, 0.15f, 0.f, 1.f});
  p.gem = M("Gem", {0.3f, 1.f, 0.86f}, {0.1f, 0.45f, 0.4f, 1.f});
  p.gem->glossiness = 0.9f;
  p.enemyAlive = M("EnemyAlive", {0.92f, 0.26f, 0.46f});
  p.enemyDead = M("EnemyDead", {0.46f, 0.46f, 0.52f});
  p.cannon = M("Cannon", {0.32f, 0.35f, 0.46f});
  p.cannon->glossiness = 0.6f;
  p.cannonDark = M("CannonDark", {0.16f, 0.17f, 0.22f});
  // Plus gates cool blue, minus red, multiply gold; the glass lets the balls show through.
  p.plusGlass = G("PlusGlass", {0.15f, 0.55f, 1.f}, 0.24f, 0.25f);
  p.plusRim = M("PlusRim", {0.2f, 0.6f, 1.f}, {0.08f, 0.25f, 0.5f, 1.f});
  p.minusGlass = G("MinusGlass", {1.f, 0.18f, 0.2f}, 0.24f, 0.25f);
  p.minusRim = M("MinusRim", {1.f, 0.2f, 0.22f}, {0.5f, 0.06f, 0.06f, 1.f});
  p.multiplyGlass = G("MultiplyGlass", {1.f, 0.62f, 0.06f}, 0.15f, 0.3f);
  p.multiplyRim = M("MultiplyRim", {1.f, 0.75f, 0.1f}, {0.5f, 0.32f, 0.f, 1.f});
  p.hole = M("Hole", {0.04f, 0.04f, 0.07f});
  p.hole->unlit = true;
  p.holeEdge = M("HoleEdge", {1.f, 0.32f, 0.18f}, {0.6f, 0.15f, 0.05f, 1.f});
  p.jump = M("Jump", {0.35f, 1.f, 0.62f}, {0.12f, 0.45f, 0.25f, 1.f});
  p.pusher = M("Pusher", {0.4f, 1.f, 0.45f}, {0.2f, 0.6f, 0.25f, 1.f});
  p.stopper = M("Stopper", {1.f, 0.7f, 0.22f}, {0.5f, 0.3f, 0.05f, 1.f});
  p.goal = M("Goal", {1.f, 1.f, 1.f}, {0.7f, 0.7f, 0.6f, 1.f});
  p.glow = M("Glow", {1.f, 0.97f, 0.85f, 0.55f}, {0.9f, 0.85f, 0.7f, 1.f});
  p.glow->unlit = true;

  // The ending area's world, in set 0 (day) and set 1 (sunset).
  p.skyColors = {Color32(64, 132, 226), Color32(128, 96, 196)};
  p.groundSets = {M("GroundSet0", {0.46f, 0.78f, 0.34f}), M("GroundSet1", {0.80f, 0.70f, 0.38f})};
  p.hillSets = {M("HillSet0", {0.34f, 0.66f, 0.32f}), M("HillSet1", {0.70f, 0.52f, 0.40f})};
  p.leafSets = {M("LeafSet0", {0.24f, 0.62f, 0.30f}), M("LeafSet1", {0.86f, 0.46f, 0.26f})};
  // Ground, hill and leaves likewise start as separate copies of set 0. Just the base colour is
  // taken over, as these sets are made with the default black emission.
  p.ground = S("Ground", p.groundSets[0]->color(), 0.05f);
  p.hill = S("Hill", p.hillSets[0]->color(), 0.05f);
  p.leaves = S("Leaves", p.leafSets[0]->color(), 0.15f);
  p.path = S("Path", {0.86f, 0.76f, 0.58f}, 0.05f);
  p.trunk = M("Trunk", {0.50f, 0.34f, 0.22f});
  p.rock = M("Rock", {0.58f, 0.55f, 0.56f});
  p.rockDark = M("RockDark", {0.40f, 0.37f, 0.40f});
  p.water = S("Water", {0.16f, 0.52f, 0.74f}, 0.9f, {0.02f, 0.08f, 0.12f, 1.f});
  p.cloud = M("Cloud", {1.f, 1.f, 1.f}, {0.25f, 0.25f, 0.25f, 1.f});
  p.shade = M("Shade", {0.f, 0.f, 0.f, 0.42f});
  p.shade->texture = MakeShadeTexture();
  p.shade->unlit = true;
  p.castleTrim = M("CastleTrim", {0.36f, 0.30f, 0.28f});
  p.castleDoor = M("CastleDoor", {0.30f, 0.17f, 0.10f});
  p.wood = M("Wood", {0.62f, 0.40f, 0.22f});
  p.chestBand = S("ChestBand", {0.62f, 0.36f, 0.08f}, 0.7f, {0.1f, 0.05f, 0.f, 1.f});
  p.treasure = M("Treasure", {1.f, 0.95f, 0.6f}, {0.9f, 0.75f, 0.3f, 1.f});
  p.treasure->unlit = true;
  return p;
}

GameObject& Node(const std::string& name, Transform* parent, Vector3 localPos) {
  GameObject& go = CreateGameObject(name, parent);
  go.transform().SetLocalPosition(localPos);
  return go;
}

GameObject& MeshNode(const std::string& name, Transform* parent, MeshKind kind, MaterialPtr mat, Vector3 localPos,
                     Vector3 localScale) {
  GameObject& go = Node(name, parent, localPos);
  go.transform().SetLocalScale(localScale);
  go.AddComponent<MeshRenderer>(kind, std::move(mat));
  return go;
}

GameObject& PieceNode(const std::string& name, Transform* parent, MaterialPtr mat, CylinderPiece piece,
                      Vector3 localPos) {
  GameObject& go = Node(name, parent, localPos);
  auto& r = go.AddComponent<MeshRenderer>(MeshKind::CylinderPiece, std::move(mat));
  r.piece = piece;
  return go;
}

// Centre and size are in the object's local space, so the object's scale applies to them too.
BoxCollider& AddBox(GameObject& go, Vector3 center, Vector3 size, bool trigger) {
  auto& box = go.AddComponent<BoxCollider>();
  box.SetCenter(center);
  box.SetSize(size);
  box.SetTrigger(trigger);
  return box;
}

// The collider is a unit box because the node already carries `size` as its scale. Passing `size`
// here as well would apply it twice: an edge of 2 would collide as 4.
GameObject& SolidBlock(const std::string& name, Transform* parent, const MaterialPtr& mat, Vector3 center, Vector3 size) {
  GameObject& go = MeshNode(name, parent, MeshKind::Box, mat, center, size);
  AddBox(go, Vector3(0.f), Vector3(1.f), false);
  return go;
}

// `rate` alone picks the mode, so looping and hiding when done exclude each other. `count` is both
// the burst size and the cap on live particles; a looping effect whose rate times lifetime exceeds
// it is held at the cap.
ParticleSystem& AddEffect(GameObject& go, const EffectLook& look) {
  auto& ps = go.AddComponent<ParticleSystem>();
  ps.loop = look.rate > 0.f;
  ps.rate = look.rate;
  ps.burstCount = look.count;
  ps.maxParticles = look.count;
  ps.hideWhenDone = !ps.loop;
  ps.speed = look.speed;
  ps.coneAngle = look.cone;
  ps.radius = look.radius;
  ps.lifetime = look.lifetime;
  ps.startSize = look.size;
  ps.endSize = look.endSize;
  ps.gravity = look.gravity;
  ps.startColor = look.start;
  ps.endColor = look.end;
  ps.Reserve();  // stored hidden: its first play must not allocate
  return ps;
}

// With radius 2.5, angle 0 gives (0, -2.5, 0) on the floor and 90 gives (2.5, 0, 0) on the +X
// side. z stays 0, so a depth along the tube has to be added to the result.
Vector3 RingPoint(float angle, float radius) {
  const float a = angle * kDeg2Rad;
  return {radius * std::sin(a), -radius * std::cos(a), 0.f};
}

// Turning about z by the same angle keeps local +Y inward: at 90 degrees it becomes -X, which
// points from (radius, 0, 0) back to the axis.
Quaternion RingRotation(float angle) { return Euler(0.f, 0.f, angle); }

// Twice the radius times the sine of half the angle: 100 degrees at radius 2 is about 3.06. The
// clamp holds wider sectors at the full diameter, because the sine falls again past 180 degrees
// and a 360 degree sector would come out with no width.
float Chord(float degrees, float radius) { return 2.f * radius * std::sin(std::min(degrees, 180.f) * 0.5f * kDeg2Rad); }

// The root is scaled by kBallScale, so the sizes below it are divided by that: the look's local
// scale is 2 * 0.3 / 5 = 0.12, or 0.6 across in the world. The look is a child without a collider,
// which lets the collider's radius change without altering what is seen.
GameObject& MakeBall(const std::string& name, Transform* parent, const Palette& p, bool start) {
  GameObject& ball = Node(name, parent);
  ball.SetLayer(kBallLayer);
  ball.transform().SetLocalScale(Vector3(kBallScale));
  auto& rb = ball.AddComponent<Rigidbody>();
  rb.mass = 1.f;
  rb.drag = kBallDrag;
  rb.SetKinematic(start);
  auto& col = ball.AddComponent<SphereCollider>();
  col.SetRadius(BallState::kResetRadius);
  col.friction = kBallFriction;
  auto& state = ball.AddComponent<BallState>();
  // BallState gets its body and collider handed over here, so both must be added before it is
  // filled in.
  state.myRb = &rb;
  state.myCol = &col;
  state.isStartBall = start;
  // Seen at full size at once; the collider grows to it over 0.4 s so copies part gently.
  MeshNode("Look", &ball.transform(), MeshKind::Sphere, p.ball, Vector3(0.f), Vector3(2.f * kBallRadius / kBallScale));
  return ball;
}

}  // namespace ballgate::scene_parts
