// The ending area as a place: grass ground all round (drawn only: nothing in the play rests on
// it, so a box thrown over the chasm still falls and counts), hills, trees, rocks and clouds
// beyond, the chasm under the castle with rock walls and water far down, a rock island under the
// floating platform, and soft contact shade under what stands on the ground.
#include <cmath>

#include "engine/render/texture.hpp"
#include "scenes/scene_parts.hpp"

namespace ballgate::scene_parts {

namespace {

// A flat shape on the ground: a block whose top is at `topY`.
GameObject& Ground(const char* name, Transform* parent, const MaterialPtr& mat, float x0, float x1, float z0, float z1,
                   float topY = kDeckY) {
  return MeshNode(name, parent, MeshKind::Box, mat, {(x0 + x1) * 0.5f, topY - 0.5f, (z0 + z1) * 0.5f},
                  {x1 - x0, 1.f, z1 - z0});
}

void Tree(Transform& parent, const Palette& p, Vector3 at, float size, int kind) {
  GameObject& tree = Node("Tree", &parent, at);
  tree.transform().SetLocalScale(Vector3(size));
  MeshNode("Trunk", &tree.transform(), MeshKind::Box, p.trunk, {0.f, 0.45f, 0.f}, {0.28f, 0.9f, 0.28f});
  if (kind == 0) {
    // A fir: two cones.
    MeshNode("Leaves", &tree.transform(), MeshKind::Cone, p.leaves, {0.f, 1.5f, 0.f}, {1.6f, 1.6f, 1.6f});
    MeshNode("Top", &tree.transform(), MeshKind::Cone, p.leaves, {0.f, 2.4f, 0.f}, {1.1f, 1.3f, 1.1f});
  } else {
    // A round tree.
    MeshNode("Crown", &tree.transform(), MeshKind::Sphere, p.leaves, {0.f, 1.7f, 0.f}, {1.8f, 1.6f, 1.8f});
  }
  ContactShade(tree.transform(), {0.f, 0.02f, 0.f}, 2.2f, p);
}

void Rock(Transform& parent, const Palette& p, Vector3 at, Vector3 size, float turn) {
  GameObject& rock = MeshNode("Rock", &parent, MeshKind::Box, p.rock, at + Vector3(0.f, size.y * 0.35f, 0.f), size);
  rock.transform().SetLocalRotation(Euler(8.f, turn, 12.f));
}

}  // namespace

TexturePtr MakeShadeTexture() {
  constexpr int kSize = 64;
  auto tex = std::make_shared<Texture>(kSize, kSize, 1);
  tex->name = "contact shade";
  auto& px = tex->pixels();
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / kSize * 2.f - 1.f;
      const float dy = (static_cast<float>(y) + 0.5f) / kSize * 2.f - 1.f;
      const float d = std::min(1.f, std::sqrt(dx * dx + dy * dy));
      const float a = (1.f - d * d) * (1.f - d * d);  // soft all the way to the rim
      px[static_cast<std::size_t>(y * kSize + x)] = static_cast<std::uint8_t>(std::lround(a * 255.f));
    }
  }
  return tex;
}

GameObject& ContactShade(Transform& parent, Vector3 localPos, float diameter, const Palette& p) {
  GameObject& shade = MeshNode("Shade", &parent, MeshKind::Quad, p.shade, localPos, {diameter, diameter, 1.f});
  shade.transform().SetLocalRotation(Euler(90.f, 0.f, 0.f));  // lying on the ground, facing up
  return shade;
}

void BuildScenery(const Palette& p, Transform& ending) {
  GameObject& world = Node("Scenery", &ending);
  Transform* w = &world.transform();
  // Grass on both sides of the deck and the chasm, and beyond it as far as the fog.
  Ground("GrassLeft", w, p.ground, -90.f, -5.f, -20.f, 33.f);
  Ground("GrassRight", w, p.ground, 5.f, 90.f, -20.f, 33.f);
  Ground("GrassFar", w, p.ground, -90.f, 90.f, 33.f, 140.f);
  // The chasm's rim sits on the grass.
  Ground("FarRim", w, p.rock, -13.5f, 13.5f, 32.9f, 34.f, kDeckY + 0.12f);

  // Hills beyond, half sunk in the ground.
  struct Hill {
    float x, z, w, h, d;
  };
  for (const Hill& h : {Hill{-34, 70, 46, 16, 30}, Hill{26, 80, 56, 22, 34}, Hill{-4, 104, 70, 26, 30},
                        Hill{48, 58, 30, 12, 24}, Hill{-58, 52, 34, 14, 26}}) {
    MeshNode("Hill", w, MeshKind::Sphere, p.hill, {h.x, kDeckY - h.h * 0.12f, h.z}, {h.w, h.h, h.d});
  }
  // Trees in loose groups to the sides and behind, none in the line of fire.
  struct Place {
    float x, z, size;
  };
  const Place trees[] = {{-9, 8, 1.1f},   {-12, 14, 1.3f}, {-16, 10, 1.f},  {-20, 22, 1.4f}, {10, 9, 1.2f},
                         {15, 16, 1.f},   {19, 11, 1.3f},  {22, 26, 1.1f},  {-17, 30, 1.2f}, {17, 31, 1.3f},
                         {-11, 40, 1.5f}, {-6, 44, 1.2f},  {8, 42, 1.4f},   {13, 47, 1.1f},  {-24, 44, 1.6f},
                         {27, 40, 1.5f},  {-31, 30, 1.7f}, {33, 24, 1.6f},  {2, 52, 1.5f},   {-16, 56, 1.8f}};
  int k = 0;
  for (const Place& t : trees) Tree(world.transform(), p, {t.x, kDeckY, t.z}, t.size, k++ % 3 == 0 ? 1 : 0);
  // Rocks by the chasm and along the deck.
  Rock(world.transform(), p, {-7.f, kDeckY, 3.f}, {1.2f, 0.8f, 1.f}, 20.f);
  Rock(world.transform(), p, {7.5f, kDeckY, 5.f}, {0.9f, 0.6f, 1.1f}, -35.f);
  Rock(world.transform(), p, {-14.5f, kDeckY, 24.f}, {1.6f, 1.1f, 1.3f}, 50.f);
  Rock(world.transform(), p, {14.8f, kDeckY, 20.f}, {1.3f, 0.9f, 1.6f}, -10.f);
  Rock(world.transform(), p, {5.f, kDeckY, 35.5f}, {1.4f, 0.9f, 1.f}, 30.f);
  // Clouds, high and far.
  for (const Place& c : {Place{-22, 62, 1.f}, Place{14, 70, 1.3f}, Place{38, 56, 0.9f}, Place{-44, 76, 1.2f}}) {
    GameObject& cloud = Node("Cloud", w, {c.x, 16.f + 3.f * c.size, c.z});
    cloud.transform().SetLocalScale(Vector3(c.size));
    MeshNode("Puff", &cloud.transform(), MeshKind::Sphere, p.cloud, {0.f, 0.f, 0.f}, {9.f, 3.2f, 4.f});
    MeshNode("Puff", &cloud.transform(), MeshKind::Sphere, p.cloud, {-2.6f, -0.4f, 0.5f}, {5.f, 2.4f, 3.f});
    MeshNode("Puff", &cloud.transform(), MeshKind::Sphere, p.cloud, {2.4f, 0.8f, -0.3f}, {5.f, 3.f, 3.2f});
  }
}

void BuildChasm(const Palette& p, Transform& variant) {
  // The walls and floor hold the boxes that fall (their colliders as they always were); they look
  // like rock and water now.
  SolidBlock("PitFloor", &variant, p.water, {0.f, -9.5f, 21.f}, {26.f, 1.f, 22.f});
  for (float x : {-13.f, 13.f}) SolidBlock("PitWall", &variant, p.rock, {x, -5.5f, 21.f}, {1.f, 8.f, 22.f});
  SolidBlock("PitBack", &variant, p.rock, {0.f, -5.5f, 32.5f}, {26.f, 8.f, 1.f});
  // Under the deck's end the chasm drops away in rock.
  MeshNode("PitFront", &variant, MeshKind::Box, p.rockDark, {0.f, -6.f, 11.9f}, {26.f, 7.f, 0.4f});
  // The rock the floating platform rose from: an island narrowing downwards.
  GameObject& island = MeshNode("Island", &variant, MeshKind::Pyramid, p.rock, {0.f, -3.6f, kCastleZ},
                                {2.f * kPlatformHalfWidth - 1.2f, 3.6f, 2.f * kPlatformHalfDepth - 1.2f});
  island.transform().SetLocalRotation(Euler(180.f, 0.f, 0.f));
}

void BuildEnemyGround(const Palette& p, Transform& arena) {
  // Where the castle's chasm would be: grass, the arena a path across it (`arena` is the arena's
  // middle, half a unit under the deck's top).
  GameObject& grass = Ground("Grass", &arena, p.ground, -13.5f, 13.5f, 11.5f, 33.1f, kDeckY - 0.04f);
  grass.transform().SetLocalPosition(grass.transform().localPosition() - arena.localPosition());
}

}  // namespace ballgate::scene_parts
