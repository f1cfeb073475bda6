// The castle variant of the ending: a chasm in the ground with a rock pillar, the floating
// platform on it, the box checker below, and the ten castles of loose boxes. Each box is the same
// box to the physics; its role (assets/castles.json) decides its look: plain stone, battlements,
// the gate, the roof of its tower, a flag.
#include <cmath>

#include "engine/physics/rigidbody.hpp"
#include "scenes/scene_parts.hpp"
#include "track/box_checker.hpp"
#include "track/castle_set.hpp"

namespace ballgate::scene_parts {

namespace {

Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// The materials of one castle: two stone tones, the roof and flag colour.
struct CastleLook {
  MaterialPtr stone[2], roof;
};

CastleLook MakeCastleLook(const CastleData& c, std::size_t index) {
  const std::string n = std::to_string(index);
  CastleLook look;
  look.stone[0] = MakeMaterial(("Stone " + n).c_str(), c.stone);
  look.stone[1] = MakeMaterial(("StoneDark " + n).c_str(), Shade(c.stone, 0.86f));
  look.roof = MakeMaterial(("Roof " + n).c_str(), c.roof);
  look.roof->glossiness = 0.45f;
  return look;
}

// The look of one box, in the box's own units (its scale is the box size).
void DressBox(GameObject& box, const CastleBoxData& data, const CastleLook& look, int tone, const Palette& p) {
  Transform* t = &box.transform();
  const MaterialPtr& stone = look.stone[tone];
  switch (data.role) {
    case BoxRole::battlement: {
      // A lower block and four merlons at its corners.
      MeshNode("Body", t, MeshKind::Box, stone, {0.f, -0.14f, 0.f}, {1.f, 0.72f, 1.f});
      for (float x : {-0.32f, 0.32f}) {
        for (float z : {-0.32f, 0.32f}) MeshNode("Merlon", t, MeshKind::Box, stone, {x, 0.33f, z}, {0.36f, 0.34f, 0.36f});
      }
      break;
    }
    case BoxRole::gate: {
      box.AddComponent<MeshRenderer>(MeshKind::Box, stone);
      // On the front face, towards the cannon: a dark door under a round arch, in a frame.
      MeshNode("Frame", t, MeshKind::Box, p.castleTrim, {0.f, -0.1f, -0.505f}, {0.72f, 0.8f, 0.02f});
      MeshNode("Door", t, MeshKind::Box, p.castleDoor, {0.f, -0.14f, -0.52f}, {0.56f, 0.72f, 0.02f});
      GameObject& arch = PieceNode("Arch", t, p.castleDoor, {0.f, 1.f, 0.02f, 180.f}, {0.f, 0.22f, -0.52f});
      arch.transform().SetLocalRotation(Euler(0.f, 0.f, 180.f));  // the upper half of a disc
      arch.transform().SetLocalScale({0.28f, 0.28f, 1.f});
      break;
    }
    default: box.AddComponent<MeshRenderer>(MeshKind::Box, stone); break;
  }
  float top = 0.5f;
  if (data.role == BoxRole::roof) {
    const Vector2 span = data.roofSpan;
    const float h = 0.9f + 0.55f * std::max(span.x, span.y);
    // A little wider than the walls: eaves.
    MeshNode("Roof", t, MeshKind::Pyramid, look.roof, {data.roofOffset.x, 0.5f + h * 0.5f, data.roofOffset.y},
             {span.x * 1.18f, h, span.y * 1.18f});
    top = 0.5f + h;
  }
  if (data.flag) {
    const Vector3 foot = data.role == BoxRole::roof ? Vector3(data.roofOffset.x, top - 0.08f, data.roofOffset.y)
                                                   : Vector3(0.f, top, 0.f);
    MeshNode("Pole", t, MeshKind::Box, p.castleTrim, foot + Vector3(0.f, 0.55f, 0.f), {0.05f, 1.1f, 0.05f});
    MeshNode("Flag", t, MeshKind::Box, look.roof, foot + Vector3(0.3f, 0.92f, 0.f), {0.56f, 0.34f, 0.03f});
  }
}

void BuildCastles(const LevelData& level, const Palette& p, Transform& set) {
  const float s = level.boxSize;
  for (std::size_t c = 0; c < level.castles.size(); ++c) {
    const CastleLook look = MakeCastleLook(level.castles[c], c);
    GameObject& castle = Node("Castle " + std::to_string(c), &set);
    castle.SetActive(false);  // the castle set shows the current one
    const auto& boxes = level.castles[c].boxes;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      const Vector3 pos = boxes[b].position;
      // Neighbours in two tones, like laid stone.
      const int tone = static_cast<int>(std::lround(pos.y / s + pos.x / s + pos.z / s)) & 1;
      GameObject& box = Node("Box " + std::to_string(b), &castle.transform(), pos);
      box.transform().SetLocalScale(Vector3(s));
      DressBox(box, boxes[b], look, tone, p);
      box.SetLayer(kCastleLayer);
      auto& rb = box.AddComponent<Rigidbody>();
      // Heavy enough that a shot knocks a box off rather than flinging it out of the arena.
      rb.mass = 1.5f;
      rb.drag = 0.05f;
      box.AddComponent<BoxCollider>().friction = 0.7f;
    }
  }
}

}  // namespace

void BuildCastleVariant(const LevelData& level, const Palette& p, Transform& ending, GameScene& out) {
  GameObject& v = Node("CastleEnding", &ending);
  // The floating platform and the pit under it. Loose stacks creep under a leaning gravity, so the
  // platform and the castles stand square to it: leaning back towards the cannon by its angle.
  const Quaternion tilt = Euler(-std::atan2(kTrackGravityZ, 9.81f) * kRad2Deg, 0.f, 0.f);
  const Vector3 top{0.f, kCastleTopY, kCastleZ}, up = tilt * Vector3(0.f, 1.f, 0.f);
  SolidBlock("Platform", &v.transform(), p.deck, top - up * 0.3f, {2.f * kPlatformHalfWidth, 0.6f, 2.f * kPlatformHalfDepth})
      .transform()
      .SetLocalRotation(tilt);
  BuildChasm(p, v.transform());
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
  BuildCastles(level, p, set.transform());
  set.AddComponent<CastleSet>().boxChecker = &bc;
  out.castleSet = &set;
  out.castleEnding = &v;
}

}  // namespace ballgate::scene_parts
