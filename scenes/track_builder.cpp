// The track: starting balls, the rotator with its cylinder pieces, the segment slots with their
// templates (gates, pushers, stoppers, holes, jump areas) and the road colliders.
#include <cmath>

#include "engine/input/drag_rotate.hpp"
#include "engine/input/multi_finger_drag.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/particles.hpp"
#include "engine/render/text_mesh.hpp"
#include "game/stage_manager.hpp"
#include "game/start_ball_set.hpp"
#include "scenes/scene_parts.hpp"
#include "scenes/gate_label.hpp"
#include "track/hazards.hpp"
#include "track/wall_rotator.hpp"
#include "track/wall_state.hpp"

namespace ballgate::scene_parts {

namespace {

constexpr float kSeg = LevelData::kSegmentLength;

std::string GateText(const GateData& g) { return WallState::Prefix(g.kind) + std::to_string(g.number); }

void BuildGate(const GateData& g, Transform& group, const Palette& p, GateLabelLayout& labels) {
  const std::string text = GateText(g);
  GameObject& gate = Node("Gate " + text, &group, RingPoint(g.angle, kGateRadius));
  gate.transform().SetLocalRotation(RingRotation(g.angle));
  auto& ws = gate.AddComponent<WallState>();
  ws.myState = g.kind;
  ws.calcValue = g.number;
  ws.mulLevel = g.level;
  // The gate's local +Y points at the axis. The trigger spans the ring from near the axis to the
  // floor, as wide as the sector where the balls roll.
  AddBox(gate, {0.f, 0.3f, 0.f}, {Chord(g.width, kGateRadius + 0.2f) * 0.96f, 1.8f, 0.3f}, true);

  const bool plus = g.kind == WallState::State::plus, minus = g.kind == WallState::State::minus;
  const MaterialPtr& glass = plus ? p.plusGlass : minus ? p.minusGlass : p.multiplyGlass;
  const MaterialPtr& rim = plus ? p.plusRim : minus ? p.minusRim : p.multiplyRim;
  const Vector3 axis(0.f, kGateRadius, 0.f);  // the tube's axis in the gate's frame
  PieceNode("Glass", &gate.transform(), glass, {1.05f, 1.4f, 0.1f, g.width}, axis);
  PieceNode("Rim", &gate.transform(), rim, {2.26f, 0.2f, 0.5f, g.width}, axis);

  GameObject& label = Node("Label", &gate.transform(), {0.f, kGateRadius - kLabelRadius, -0.2f});
  auto& tm = label.AddComponent<TextMesh>(text);
  tm.size = 0.8f;
  tm.outlineWidth = 0.11f;
  tm.outlineColor = {0.04f, 0.05f, 0.14f, 1.f};
  tm.bounds();  // laid out now: the label layout measures it in play
  auto& keep = label.AddComponent<GateLabel>();
  keep.text = &tm;
  keep.layout = &labels;
  // Turned a little towards the camera, which looks down the tube from above the balls.
  keep.facing = Euler(14.f, 0.f, 0.f);

  GameObject& fx = Node("PassEffect", &gate.transform(), {0.f, 0.3f, 0.f});
  fx.SetActive(false);
  AddEffect(fx, {.count = 24, .speed = 3.5f, .lifetime = 0.5f, .size = 0.18f, .start = rim->GetColor("_Color")});
  ws.myText = &tm;
  ws.passEffect = &fx;
}

void BuildHole(const HoleData& h, Transform& parent, const Palette& p, int index) {
  GameObject& hole = Node("Hole " + std::to_string(index), &parent, {0.f, 0.f, h.z});
  hole.transform().SetLocalRotation(RingRotation(h.angle));
  PieceNode("Gap", &hole.transform(), p.hole, {2.43f, 0.05f, h.length, h.width});
  for (float end : {-0.5f, 0.5f}) {
    PieceNode("Edge", &hole.transform(), p.holeEdge, {2.41f, 0.07f, 0.14f, h.width}, {0.f, 0.f, end * h.length});
  }
  // The floor under the balls' centres; a ball that touches it drops through the road.
  AddBox(hole, {0.f, -2.25f, 0.f}, {Chord(h.width * 0.8f, 2.2f), 0.5f, h.length * 0.8f}, true);
  hole.AddComponent<Hole>();
}

void BuildJump(const JumpData& j, Transform& parent, const Palette& p, int index) {
  GameObject& jump = Node("Jump " + std::to_string(index), &parent, {0.f, 0.f, j.z});
  jump.transform().SetLocalRotation(RingRotation(j.angle));
  GameObject& ramp = MeshNode("Ramp", &jump.transform(), MeshKind::Box, p.jump, {0.f, -2.36f, 0.2f},
                              {Chord(j.width, 2.4f) * 0.8f, 0.08f, 1.4f});
  ramp.transform().SetLocalRotation(Euler(-12.f, 0.f, 0.f));  // rising towards +Z
  AddBox(jump, {0.f, -2.2f, -0.3f}, {Chord(j.width, 2.2f) * 0.8f, 0.6f, 0.5f}, true);
  jump.AddComponent<JumpArea>();
}

void BuildPusher(const SpeedZoneData& z, Transform& parent, const Palette& p, int index) {
  // On the axis: its zone reaches the whole cross-section, however the tube is turned.
  GameObject& pusher = Node("Pusher " + std::to_string(index), &parent, {0.f, 0.f, z.z});
  for (int k = 0; k < 3; ++k) {
    PieceNode("Band", &pusher.transform(), p.pusher, {2.44f, 0.03f, 0.3f, 360.f}, {0.f, 0.f, -0.7f * k});
  }
  pusher.AddComponent<BallPusher>();
}

void BuildStopper(const SpeedZoneData& z, Transform& parent, const Palette& p, int index) {
  // 1.2 from the axis: its zone holds the floor while the stopper is within 80 degrees of it.
  constexpr float r = 1.2f;
  GameObject& stopper = Node("Stopper " + std::to_string(index), &parent, RingPoint(z.angle, r) + Vector3(0, 0, z.z));
  stopper.transform().SetLocalRotation(RingRotation(z.angle));
  for (int k = 0; k < 2; ++k) {
    PieceNode("Band", &stopper.transform(), p.stopper, {2.44f, 0.03f, 0.35f, 150.f}, {0.f, r, -0.6f + 1.2f * k});
  }
  stopper.AddComponent<BallStoper>();
}

GameObject& TubePiece(const std::string& name, Transform& parent, const Palette& p, float z) {
  GameObject& piece = PieceNode(name, &parent, p.tubeMain, {kTubeRadius, 0.3f, 6.f, 360.f}, {0.f, 0.f, z});
  // A ring at every piece and glass stripes along it: they show the run and the turn.
  PieceNode("Ring", &piece.transform(), p.tubeRing, {kTubeRadius - 0.03f, 0.03f, 0.2f, 360.f}, {0.f, 0.f, -2.9f});
  for (int s = 0; s < 6; ++s) {
    GameObject& stripe =
        PieceNode("Stripe", &piece.transform(), p.tubeGlass, {kTubeRadius - 0.02f, 0.02f, 6.f, 8.f}, Vector3(0.f));
    stripe.transform().SetLocalRotation(RingRotation(30.f + 60.f * s));
  }
  return piece;
}

void BuildCylinder(Transform& rotator, const Palette& p) {
  GameObject& set = Node("CylinderSet", &rotator);
  for (int i = 0; i < kCylinderPieces; ++i) {
    GameObject& piece = TubePiece("Piece " + std::to_string(i), set.transform(), p, 3.f + 6.f * i);
    piece.SetActive(i < 15);
    if (i > 0) continue;
    // The tube goes on behind the start, around the follow camera waiting there: pieces under the
    // first one, which always shows (the rotator's children and the set's are counted).
    for (int k = 1; k * 6.f <= kTubeLeadLength; ++k) {
      TubePiece("Lead " + std::to_string(k), piece.transform(), p, -6.f * k);
    }
  }
}

}  // namespace

void BuildSegment(const SegmentTemplate& t, Transform& parent, const Palette& p, GateLabelLayout& labels) {
  for (std::size_t gi = 0; gi < t.groups.size(); ++gi) {
    const WallGroupData& g = t.groups[gi];
    GameObject& group = Node("Group " + std::to_string(gi), &parent, {0.f, 0.f, g.z});
    for (const GateData& gate : g.gates) BuildGate(gate, group.transform(), p, labels);
  }
  for (std::size_t i = 0; i < t.holes.size(); ++i) BuildHole(t.holes[i], parent, p, static_cast<int>(i));
  for (std::size_t i = 0; i < t.jumps.size(); ++i) BuildJump(t.jumps[i], parent, p, static_cast<int>(i));
  for (std::size_t i = 0; i < t.pushers.size(); ++i) BuildPusher(t.pushers[i], parent, p, static_cast<int>(i));
  for (std::size_t i = 0; i < t.stoppers.size(); ++i) BuildStopper(t.stoppers[i], parent, p, static_cast<int>(i));
}

std::vector<Ref<BoxCollider>> BuildTrack(const LevelData& level, const Palette& p, GameScene& out) {
  std::vector<Ref<BoxCollider>> roadCols;

  // Twenty places at the head of the track, three abreast; the first is the rearmost, in the
  // middle, so the camera behind it sees the others.
  GameObject& starts = Node("StartBalls", nullptr);
  for (int k = 0; k < kStartBalls; ++k) {
    constexpr float xs[3] = {0.f, -0.64f, 0.64f};
    const float x = xs[k % 3];
    const float y = -std::sqrt(kTubeRadius * kTubeRadius - x * x) + kBallRadius + 0.01f;
    GameObject& b = MakeBall("StartBall " + std::to_string(k), &starts.transform(), p, true);
    b.transform().SetLocalPosition({x, y, 2.5f + 0.64f * static_cast<float>(k / 3)});
    b.SetActive(false);  // StartBallSet shows the first startBallCount
  }
  starts.AddComponent<StartBallSet>();
  out.startBalls = &starts;

  GameObject& rotator = Node("Rotator", nullptr);
  BuildCylinder(rotator.transform(), p);
  auto& touch = rotator.AddComponent<MultiFingerDrag>();
  auto& drag = rotator.AddComponent<DragRotate>();
  drag.axis = {0.f, 0.f, 1.f};
  drag.degreesPerPixel = 0.45f;
  drag.dampening = 14.f;
  drag.FeedFrom(touch);
  rotator.AddComponent<WallRotator>();
  out.rotator = &rotator;

  // After the rotator: the labels are placed once the turn of the frame is known.
  GameObject& labelSet = Node("GateLabels", nullptr);
  auto& labels = labelSet.AddComponent<GateLabelLayout>();
  std::size_t gates = 0;
  for (const SlotData& slot : level.slots) {
    for (const SegmentTemplate& t : slot.templates) {
      for (const WallGroupData& g : t.groups) gates += g.gates.size();
    }
  }
  labels.Reserve(gates);

  GameObject& stages = Node("Stages", nullptr);
  for (std::size_t s = 0; s < level.slots.size(); ++s) {
    GameObject& slot = Node("Slot " + std::to_string(s), &stages.transform(), {0.f, 0.f, kSeg * static_cast<float>(s)});
    const auto& templates = level.slots[s].templates;
    for (std::size_t t = 0; t < templates.size(); ++t) {
      GameObject& tmpl = Node("Template " + std::to_string(t), &slot.transform());
      tmpl.SetActive(false);
      BuildSegment(templates[t], tmpl.transform(), p, labels);
    }
    slot.AddComponent<StageList>();
  }
  stages.AddComponent<StageNameSet>();
  out.stages = &stages;

  // The tube's inner wall: 24 long thin boxes, one every 15 degrees; they do not turn.
  GameObject& road = Node("Road", nullptr);
  for (int i = 0; i < kRoadColliders; ++i) {
    GameObject& r = Node("RoadCol " + std::to_string(i), &road.transform());
    r.transform().SetLocalRotation(RingRotation(15.f * i));
    BoxCollider& box = AddBox(r, {0.f, -kTubeRadius - 0.12f, 9.f * 5}, {0.74f, 0.24f, 18.f * 5 + 6.f}, false);
    roadCols.emplace_back(&box);
  }
  // A ball knocked out through the wall (or past the back stop) is lost rather than falling for ever.
  road.AddComponent<TubeBounds>().radius = kTubeRadius + 0.8f;
  // Behind the first starting ball, so nothing rolls back past the camera.
  AddBox(Node("BackStop", nullptr, {0.f, 0.f, 1.7f}), Vector3(0.f), {6.f, 6.f, 0.2f}, false);
  out.road = &road;
  return roadCols;
}

}  // namespace ballgate::scene_parts
