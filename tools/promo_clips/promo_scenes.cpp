/*
 * Builds the three looping promotion scenes and hands back, for each, a function that poses it at
 * a given time. A builder creates its objects once in the running engine, so the engine must exist
 * first, and returns a closure holding references to the parts that move. The closure works out
 * each pose from the time alone and adds nothing up between calls, so frames can be posed in any
 * order and come out the same. Wave gives most motions a whole number of cycles a loop, which lets
 * the last frame run into the first. The table of games supplies the title and background, and its
 * index picks the builder.
 */
#include "tools/promo_clips/promo_scenes.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_factory.hpp"

namespace promo {

using namespace engine;

namespace {

// One full turn in radians, so that cycles and phases can be given in turns: a phase of 0.5 is
// half a cycle.
constexpr float kTau = 6.2831853f;

// Waves that repeat `cycles` times a loop, so every motion closes on itself.
float Wave(float t, float cycles, float phase = 0.f) { return std::sin(kTau * (t / kPeriod * cycles + phase)); }

// Each call makes a new material. Parts that should share one must keep the pointer, and a later
// change to it, such as unlit, shows on all of them.
MaterialPtr Mat(const char* name, Color c, float gloss = 0.3f) {
  auto m = std::make_shared<Material>(name, c);
  m->glossiness = gloss;
  return m;
}

// Position and scale are local to the parent; with a null parent they are in world space. The
// returned transform belongs to the scene object, so callers keep it in a Ref to move it later.
Transform& Box(const char* name, Transform* parent, const MaterialPtr& mat, Vector3 pos, Vector3 scale,
               MeshKind kind = MeshKind::Box) {
  GameObject& go = CreateGameObject(name, parent);
  go.transform().SetLocalPosition(pos);
  go.transform().SetLocalScale(scale);
  go.AddComponent<MeshRenderer>(kind, mat);
  return go.transform();
}

void CameraAndLight(Color background, Vector3 position, float pitch) {
  GameObject& cam = CreateGameObject("Camera");
  cam.transform().SetPosition(position);
  cam.transform().SetEulerAngles({pitch, 0.f, 0.f});
  auto& camera = cam.AddComponent<Camera>();
  camera.backgroundColor = background;
  camera.fieldOfView = 50.f;
  GameObject& sun = CreateGameObject("Sun");
  sun.transform().SetEulerAngles({50.f, -30.f, 0.f});
  sun.AddComponent<Light>().intensity = 0.8f;
  // Reset comes before the ambient colour is set; the other way round it would undo the new value.
  RenderSettings::Reset();
  RenderSettings::ambientLight = {0.55f, 0.55f, 0.6f, 1.f};
}

void Title(std::string_view text) {
  Canvas& canvas = CreateCanvas("Title", 0);
  // The canvas of a square window is 1920 units wide: a band across the top.
  RectTransform& band = CreateRect("band", canvas.transform(), {{0, 1}, {1, 1}, {0.5f, 1}, {0, -50}, {-100, 330}});
  Text& label = band.gameObject().AddComponent<Text>();
  label.SetText(text);
  label.SetFontSize(205);
  label.SetFont(Font::DefaultBold());
  label.SetOutline(16, {0.05f, 0.05f, 0.12f, 1});
}

// A ball hops along three bobbing rafts on the harbour and back.
std::function<void(float)> HarborHop(const PromoGame& g) {
  CameraAndLight(g.background, {0.f, 3.2f, -8.5f}, 16.f);
  Box("Water", nullptr, Mat("water", {0.12f, 0.38f, 0.78f, 1}, 0.8f), {0, -0.9f, 8}, {40, 0.4f, 40});
  auto wood = Mat("wood", {0.62f, 0.40f, 0.20f, 1});
  std::vector<Ref<Transform>> rafts;
  for (int i = 0; i < 3; ++i) {
    rafts.emplace_back(&Box("Raft", nullptr, wood, {-2.6f + 2.6f * static_cast<float>(i), -0.45f, 2}, {1.7f, 0.45f, 1.7f}));
  }
  Ref<Transform> ball = &Box("Ball", nullptr, Mat("ball", {1.f, 0.82f, 0.15f, 1}, 0.7f), {0, 0, 2}, Vector3(0.8f),
                             MeshKind::Sphere);
  auto buoy = Mat("buoy", {0.95f, 0.25f, 0.25f, 1});
  Ref<Transform> buoyL = &Box("Buoy", nullptr, buoy, {-4.5f, -0.5f, 6}, Vector3(0.6f), MeshKind::Sphere);
  Ref<Transform> buoyR = &Box("Buoy", nullptr, buoy, {4.2f, -0.5f, 8}, Vector3(0.6f), MeshKind::Sphere);
  Title(g.title);
  return [rafts, ball, buoyL, buoyR](float t) {
    // The rafts bob twice a loop, each a third of a cycle from the next, so they are never all at
    // one height.
    auto raftY = [&](int i) { return -0.45f + 0.12f * Wave(t, 2.f, static_cast<float>(i) / 3.f); };
    constexpr float kRest = 0.225f + 0.4f;  // half a raft and the ball's radius
    auto top = [&](int i) { return raftY(i) + kRest; };
    for (int i = 0; i < 3; ++i) {
      Vector3 p = rafts[static_cast<std::size_t>(i)]->localPosition();
      p.y = raftY(i);
      rafts[static_cast<std::size_t>(i)]->SetLocalPosition(p);
    }
    // One hop a second: raft 0 to 1, 1 to 2, then the long hop from 2 back to 0.
    const float phase = std::fmod(t, kPeriod);
    // The whole part of the phase picks the hop and the rest is the progress through it; the clamp
    // keeps the raft index within 0 to 2. At phase 2.25 this is hop 2 with u 0.25, so x runs from
    // 2.6 towards -2.6 and stands at 1.3.
    const int hop = std::min(static_cast<int>(phase), 2);
    const float u = phase - static_cast<float>(hop);
    const int from = hop, to = hop == 2 ? 0 : hop + 1;
    const float x0 = -2.6f + 2.6f * static_cast<float>(from), x1 = -2.6f + 2.6f * static_cast<float>(to);
    const float height = hop == 2 ? 2.6f : 1.5f;
    // A straight line between the two moving raft tops plus an arc that is zero at both ends and
    // reaches the full height at u 0.5. The ball therefore rests exactly on a raft at take-off and
    // landing, and the next hop starts where this one ended.
    const float y = top(from) + (top(to) - top(from)) * u + height * 4.f * u * (1.f - u);
    ball->SetLocalPosition({x0 + (x1 - x0) * u, y, 2});
    // The buoys are half a cycle apart: one rises while the other sinks.
    buoyL->SetLocalPosition({-4.5f, -0.55f + 0.1f * Wave(t, 3.f), 6});
    buoyR->SetLocalPosition({4.2f, -0.55f + 0.1f * Wave(t, 3.f, 0.5f), 8});
  };
}

// A tower of bright blocks sways while a block swings on its rope above it.
std::function<void(float)> BlockTower(const PromoGame& g) {
  CameraAndLight(g.background, {0.f, 3.5f, -12.f}, 8.f);
  Box("Ground", nullptr, Mat("ground", {0.30f, 0.62f, 0.28f, 1}), {0, -1.5f, 6}, {40, 1, 30});
  const Color colours[] = {{0.90f, 0.25f, 0.30f, 1}, {0.15f, 0.65f, 0.70f, 1}, {0.98f, 0.80f, 0.20f, 1},
                           {0.50f, 0.35f, 0.85f, 1}, {0.95f, 0.50f, 0.15f, 1}, {0.25f, 0.55f, 0.95f, 1}};
  GameObject& tower = CreateGameObject("Tower");
  // The origin sits on the top of the ground (-1.5 plus half its height of 1), so the tower tilts
  // about its foot.
  tower.transform().SetPosition({0, -1.f, 2});
  std::vector<Ref<Transform>> blocks;
  for (int i = 0; i < 6; ++i) {
    const float side = i % 2 ? 1.4f : 1.7f;
    // Centres are one block height apart, from 0.4 to 4.4, so the blocks touch without gaps.
    // Changing the height of 0.8 means changing both the offset and the step.
    blocks.emplace_back(&Box("Block", &tower.transform(), Mat("block", colours[i]), {0, 0.4f + 0.8f * static_cast<float>(i), 0},
                             {side, 0.8f, side}));
  }
  GameObject& pivot = CreateGameObject("Crane");
  pivot.transform().SetPosition({0, 7.6f, 2});
  // Rope and block hang from the pivot, so turning it swings both. The rope spans 0 to -2.2, and
  // the block, centred at -2.6 and 0.8 high, starts just where it ends.
  Box("Rope", &pivot.transform(), Mat("rope", {0.15f, 0.12f, 0.1f, 1}), {0, -1.1f, 0}, {0.08f, 2.2f, 0.08f});
  Box("Swinging", &pivot.transform(), Mat("swing", colours[2]), {0, -2.6f, 0}, {1.5f, 0.8f, 1.5f});
  Ref<Transform> towerRef = &tower.transform(), pivotRef = &pivot.transform();
  Title(g.title);
  return [towerRef, pivotRef, blocks](float t) {
    towerRef->SetEulerAngles({0, 0, 3.f * Wave(t, 1.f)});
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      Vector3 p = blocks[i]->localPosition();
      // The shift grows with height: the bottom block stays put and the top one moves up to 0.6 to
      // each side. It is local to the tower, so it adds to the tilt, and its phase puts it a tenth
      // of a cycle ahead.
      p.x = 0.12f * static_cast<float>(i) * Wave(t, 1.f, 0.1f);
      blocks[i]->SetLocalPosition(p);
    }
    pivotRef->SetEulerAngles({0, 0, 32.f * Wave(t, 2.f)});
  };
}

// A little ship weaves through a stream of stars.
std::function<void(float)> StarDrift(const PromoGame& g) {
  CameraAndLight(g.background, {0.f, 1.2f, -6.f}, 6.f);
  auto star = Mat("star", Color::White());
  star->unlit = true;
  std::vector<Ref<Transform>> stars;
  std::vector<Vector3> starts;
  std::uint32_t seed = 12345;  // a fixed scatter, so every render of the clip is the same
  // A linear congruential generator that relies on unsigned wrap-around. The low 8 bits are
  // dropped, as they are the least random, and the remaining 24 fit a float exactly, so the result
  // is at least 0 and below 1.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 60; ++i) {
    // Braces guarantee that the three draws happen left to right; as plain function arguments
    // their order could differ between compilers. With the size below, each star uses four draws,
    // so an extra one would move all later stars.
    const Vector3 p{-9.f + 18.f * next(), -5.f + 10.f * next(), 30.f * next()};
    starts.push_back(p);
    stars.emplace_back(&Box("Star", nullptr, star, p, Vector3(0.09f + 0.08f * next()), MeshKind::Sphere));
  }
  Ref<Transform> planet = &Box("Planet", nullptr, Mat("planet", {0.75f, 0.35f, 0.85f, 1}, 0.1f), {5.5f, 3.f, 28},
                               Vector3(7.f), MeshKind::Sphere);
  GameObject& ship = CreateGameObject("Ship");
  auto hull = Mat("hull", {0.85f, 0.87f, 0.92f, 1}, 0.8f);
  auto wing = Mat("wing", {0.15f, 0.85f, 0.90f, 1});
  Box("Hull", &ship.transform(), hull, {0, 0, 0}, {0.7f, 0.35f, 1.6f});
  Box("Nose", &ship.transform(), hull, {0, 0, 0.8f}, {0.7f, 0.35f, 0.7f}, MeshKind::Sphere);
  Box("WingL", &ship.transform(), wing, {-0.75f, -0.05f, -0.2f}, {0.9f, 0.08f, 0.8f});
  Box("WingR", &ship.transform(), wing, {0.75f, -0.05f, -0.2f}, {0.9f, 0.08f, 0.8f});
  auto flame = Mat("flame", {1.f, 0.55f, 0.1f, 1});
  flame->unlit = true;
  Ref<Transform> flameRef = &Box("Flame", &ship.transform(), flame, {0, 0, -0.95f}, {0.3f, 0.2f, 0.3f}, MeshKind::Sphere);
  Ref<Transform> shipRef = &ship.transform();
  Title(g.title);
  return [stars, starts, planet, shipRef, flameRef](float t) {
    constexpr float kDepth = 30.f;  // the stars flow one depth a loop
    for (std::size_t i = 0; i < stars.size(); ++i) {
      Vector3 p = starts[i];
      // The depth is counted from the stored start, so no error builds up. fmod keeps the sign of
      // its first argument, and the two added depths keep that positive throughout the loop. A
      // star starting at 10 is, half a loop later, at 10 - 15 + 60 = 55, which wraps to 25.
      p.z = std::fmod(p.z - kDepth * t / kPeriod + 2.f * kDepth, kDepth);
      stars[i]->SetLocalPosition(p);
    }
    planet->SetEulerAngles({0, 120.f * t / kPeriod, 0});
    shipRef->SetPosition({1.4f * Wave(t, 1.f), 0.3f * Wave(t, 2.f), 1.5f});
    // A quarter cycle ahead of the sideways motion, the roll is strongest as the ship crosses the
    // middle and zero where it turns back.
    shipRef->SetEulerAngles({0, 0, -22.f * Wave(t, 1.f, 0.25f)});
    // The flame's length pulses between 0.3 and 0.6, six times a loop.
    flameRef->SetLocalScale({0.3f, 0.2f, 0.3f + 0.15f * (1.f + Wave(t, 6.f))});
  };
}

}  // namespace

const std::array<PromoGame, 3>& Games() {
  // The order must match the cases in BuildPromoScene, since the index picks both the entry and
  // the builder.
  static const std::array<PromoGame, 3> games{{
      {"HARBOR HOP", "harbor_hop.webm", {0.55f, 0.80f, 0.98f, 1}},
      {"BLOCK TOWER", "block_tower.webm", {0.99f, 0.74f, 0.46f, 1}},
      {"STAR DRIFT", "star_drift.webm", {0.06f, 0.05f, 0.20f, 1}},
  }};
  return games;
}

std::function<void(float)> BuildPromoScene(int index) {
  // at() throws for an index outside the table, including a negative one, which the cast makes
  // huge. The default case is thus reached only with 2; a fourth game would need its own case.
  const PromoGame& g = Games().at(static_cast<std::size_t>(index));
  switch (index) {
    case 0: return HarborHop(g);
    case 1: return BlockTower(g);
    default: return StarDrift(g);
  }
}

}  // namespace promo
