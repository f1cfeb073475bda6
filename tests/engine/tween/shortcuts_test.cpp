// Shortcuts on real transforms, shared materials and stand-in UI components.
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "engine/core/log.hpp"
#include "engine/tween/shortcuts.hpp"
#include "engine/tween/ui_shortcuts.hpp"
#include "fixture.hpp"

using namespace engine;
using namespace tweentest;
using tween::Ease;
using tween::LoopType;

namespace {

using ShortcutTest = TweenFixture;

// The tolerance applies to each axis by itself, not to the distance between the points.
void ExpectVec(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Angle in degrees between two rotations.
float AngleBetween(Quaternion a, Quaternion b) {
  // The dot product of unit quaternions is the cosine of half the angle: 90 degrees gives 0.7071,
  // whose acos is 45, doubled to 90. The absolute value is needed because q and -q are the same
  // rotation, and the cap at 1 keeps a rounding excess from making acos return NaN.
  return 2.f * std::acos(std::min(1.f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))))) * kRad2Deg;
}

// Euler angles of a small rotation, each in -180..180.
Vector3 SignedEuler(Quaternion q) {
  // An angle of 350 becomes -10, so a small turn to either side can be compared with a limit by
  // its absolute value.
  Vector3 e = ToEuler(q);
  for (int i = 0; i < 3; ++i) {
    if (e[i] > 180.f) e[i] -= 360.f;
  }
  return e;
}

// One shortcut and the state it must leave behind. Both position and scale are given for every
// case, so a shortcut that also disturbs the other property, or another axis, fails.
struct TransformCase {
  const char* name;
  std::function<tween::Tween(Transform&)> make;
  Vector3 localPosition;
  Vector3 localScale;
};

// Every case must be active after three frames and finished after six. The recoil pulse fits as
// well: 2 * 0.049 s is 5.88 frames, rounded up to 6. For the world position, the parent offset is
// taken off: 1 - 10 = -9 on x.
TEST_F(ShortcutTest, TransformShortcutsEndOnTheirValues) {
  // The child starts at local (1, 1, 1) under a parent at world (10, 0, 0).
  const TransformCase cases[] = {
      {"world position", [](Transform& t) { return tween::Position(t, {1, 2, 3}, 0.1f); }, {-9, 2, 3}, {1, 1, 1}},
      {"local position", [](Transform& t) { return tween::LocalPosition(t, {1, 2, 3}, 0.1f); }, {1, 2, 3}, {1, 1, 1}},
      {"local x", [](Transform& t) { return tween::LocalX(t, 5, 0.1f); }, {5, 1, 1}, {1, 1, 1}},
      {"local y", [](Transform& t) { return tween::LocalY(t, 5, 0.1f); }, {1, 5, 1}, {1, 1, 1}},
      {"local z", [](Transform& t) { return tween::LocalZ(t, 5, 0.1f); }, {1, 1, 5}, {1, 1, 1}},
      {"local scale", [](Transform& t) { return tween::LocalScale(t, {2, 3, 4}, 0.1f); }, {1, 1, 1}, {2, 3, 4}},
      {"scale x", [](Transform& t) { return tween::LocalScaleX(t, 0.5f, 0.1f); }, {1, 1, 1}, {0.5f, 1, 1}},
      {"scale y", [](Transform& t) { return tween::LocalScaleY(t, 0.5f, 0.1f); }, {1, 1, 1}, {1, 0.5f, 1}},
      {"scale z", [](Transform& t) { return tween::LocalScaleZ(t, 0.5f, 0.1f); }, {1, 1, 1}, {1, 1, 0.5f}},
      {"recoil pulse: 2 yoyo loops end where they began",
       [](Transform& t) { return tween::LocalScaleZ(t, 0.75f, 0.049f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo); },
       {1, 1, 1},
       {1, 1, 1}},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    // New objects for each case, so no case starts from the result of an earlier one.
    GameObject& parent = CreateGameObject("parent");
    parent.transform().SetPosition({10, 0, 0});
    Transform& t = CreateGameObject("child", &parent.transform()).transform();
    t.SetLocalPosition({1, 1, 1});
    tween::Tween tw = c.make(t);
    engine.Step(3);
    EXPECT_TRUE(tw.IsActive());
    engine.Step(3);
    EXPECT_FALSE(tw.IsActive());
    ExpectVec(t.localPosition(), c.localPosition);
    ExpectVec(t.localScale(), c.localScale);
  }
}

// The step per loop is 29 - 30 = -1 and a loop of 0.15 s is 9 frames, so z reads 29, 28, 27, 26,
// 25. A restarting loop would jump back to 30 instead of going on from where it was.
TEST_F(ShortcutTest, EnemyRunAdvancesOneUnitPerIncrementalLoop) {
  Transform& enemy = CreateGameObject("enemy").transform();
  enemy.SetLocalPosition({2, 0, 30});
  tween::Tween run = tween::LocalZ(enemy, 29.f, 0.15f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Incremental);
  for (int loop = 1; loop <= 5; ++loop) {
    engine.Step(9);
    ExpectVec(enemy.localPosition(), {2, 0, 30.f - static_cast<float>(loop)});
  }
  // Four frames into the sixth loop, so the kill falls between whole units and a jump to either
  // end of the loop would show.
  engine.Step(4);
  run.Kill();
  const float z = enemy.localPosition().z;
  engine.Step(20);
  EXPECT_EQ(enemy.localPosition().z, z) << "a killed run stops where it is";
}

TEST_F(ShortcutTest, RotationsTakeTheShortestPathAndEndExactly) {
  // Yaw 170 -> -170 crosses 180, not 0.
  Transform& t = CreateGameObject("spinner").transform();
  t.SetRotation(Euler(0, 170, 0));
  // The short way is 20 degrees, with its middle at yaw 180, where forward is -Z. The long way
  // round would pass yaw 0 and face +Z at the half-way check.
  tween::Rotation(t, {0, -170, 0}, 0.1f).SetEase(Ease::Linear);
  engine.Step(3);
  ExpectVec(t.forward(), {0, 0, -1});
  engine.Step(3);
  EXPECT_LT(AngleBetween(t.rotation(), Euler(0, -170, 0)), 1e-3f);

  // The gold box opening: the box turns in world space under a turned parent, the lid locally;
  // out-bounce never takes either beyond its end.
  GameObject& parent = CreateGameObject("parent");
  parent.transform().SetRotation(Euler(0, 90, 0));
  Transform& box = CreateGameObject("box", &parent.transform()).transform();
  Transform& lid = CreateGameObject("lid", &box).transform();
  const Quaternion boxStart = box.rotation();
  tween::Rotation(box, {20, 180, 0}, 0.4f).SetEase(Ease::OutBounce);
  tween::LocalRotation(lid, {-150, 0, 0}, 0.6f).SetEase(Ease::OutBounce);
  // The whole turn measured from the start; any larger angle during the bounce would mean the box
  // went past its end.
  const float boxTotal = AngleBetween(boxStart, Euler(20, 180, 0));
  // 36 frames cover the lid's 0.6 s; the box is done after 24 and must then hold still.
  for (int i = 0; i < 36; ++i) {
    engine.Step(1);
    EXPECT_LE(AngleBetween(boxStart, box.rotation()), boxTotal + 1e-3f);
    EXPECT_LE(AngleBetween(QuaternionIdentity(), lid.localRotation()), 150.f + 1e-3f);
  }
  EXPECT_LT(AngleBetween(box.rotation(), Euler(20, 180, 0)), 1e-3f);
  // The lid is compared exactly because completion writes its local end value. The box is compared
  // by angle, since its world rotation is worked out through the turned parent.
  EXPECT_EQ(lid.localRotation(), Euler(-150, 0, 0));

  // Incremental rotation loops add the same turn again: three quarter turns end at 270 degrees.
  Transform& wheel = CreateGameObject("wheel").transform();
  tween::LocalRotation(wheel, {0, 90, 0}, 0.1f).SetEase(Ease::Linear).SetLoops(3, LoopType::Incremental);
  // Nine frames are one and a half loops, 135 degrees of yaw, which faces (1, 0, -1). Nine more
  // complete the third loop at 270 degrees, facing -X.
  engine.Step(9);
  ExpectVec(wheel.forward(), glm::normalize(Vector3(1, 0, -1)));
  engine.Step(9);
  ExpectVec(wheel.forward(), {-1, 0, 0});
}

// From (10, 0, 0) the point lies in direction (0, 10, 10), which tilts the cannon upwards as well
// as turning it. An end taken when the tween was made, at the origin, would give (1, 1, 1); one
// that followed the later move would give (-20, 10, 10). The 60 frames cover the 57 that 0.95 s
// needs.
TEST_F(ShortcutTest, LookAtTakesItsEndWhenItStartsWithNoAxisHeld) {
  Transform& cannon = CreateGameObject("cannon").transform();
  tween::Tween aim = tween::LookAt(cannon, {10, 10, 10}, 0.95f).SetEase(Ease::InSine);
  cannon.SetPosition({10, 0, 0});  // before the start: the end is taken from here
  engine.Step(10);
  cannon.SetPosition({30, 0, 0});  // after the start: no effect on the end
  engine.Step(50);
  EXPECT_FALSE(aim.IsActive());
  ExpectVec(cannon.forward(), glm::normalize(Vector3(0, 1, 1)));
}

TEST_F(ShortcutTest, PathPassesItsPointsAtConstantSpeed) {
  // Segments of length 1, 1 and 2 over 0.4 s: one unit every 6 frames.
  Transform& hand = CreateGameObject("hand").transform();
  Transform& looping = CreateGameObject("looping hand").transform();
  const std::array<Vector3, 3> points{Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(1, 1, 2)};
  tween::LocalPath(hand, points, 0.4f).SetEase(Ease::Linear);
  tween::LocalPath(looping, points, 0.4f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Restart);
  // The path is 4 units in 24 frames, so the third mark is only the middle of the long last
  // segment. Equal time per segment would put the hand past the first point at no mark, and would
  // fail on the first check already.
  const Vector3 marks[] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2}};
  for (Vector3 mark : marks) {
    engine.Step(6);
    ExpectVec(hand.localPosition(), mark);
  }
  // Frame 27 is three frames into the second loop, half a unit along the first segment, which
  // begins at the origin and not at the first listed point.
  engine.Step(3);
  ExpectVec(looping.localPosition(), {0.5f, 0, 0});  // restarted from the start

  Transform& still = CreateGameObject("still").transform();
  still.SetLocalPosition({4, 4, 4});
  // Paths without length: every point equals the start, or there are no points at all. Constant
  // speed has nothing to divide by here, and the position must stay as it was.
  const std::array<Vector3, 2> same{Vector3(4, 4, 4), Vector3(4, 4, 4)};
  tween::LocalPath(still, same, 0.1f);
  tween::LocalPath(still, std::span<const Vector3>{}, 0.1f);
  engine.Step(10);
  ExpectVec(still.localPosition(), {4, 4, 4});
}

TEST_F(ShortcutTest, ShakeStaysWithinItsStrengthAndEndsOnItsStartRotation) {
  for (bool fadeOut : {false, true}) {
    SCOPED_TRACE(fadeOut);
    Transform& box = CreateGameObject("gold box").transform();
    box.SetLocalRotation(Euler(0, 180, 0));
    const Quaternion rest = box.localRotation();
    tween::Tween shake = tween::ShakeRotation(box, 10.f, {10, 10, 10}, 20, 20, fadeOut);
    float largest = 0.f, lateLargest = 0.f;
    int sideChanges = 0;
    float lastX = 0.f;
    // Stops at frame 599, one short of the 10 s, so the shake can be checked as still active
    // before the single step that ends it.
    for (int frame = 1; frame < 600; ++frame) {
      engine.Step(1);
      // The offset is taken relative to the rest rotation. Read directly, the angles would include
      // the resting yaw of 180 and say nothing about the strength.
      const Vector3 offset = SignedEuler(glm::inverse(rest) * box.localRotation());
      for (int i = 0; i < 3; ++i) {
        ASSERT_LE(std::fabs(offset[i]), 10.f + 1e-2f) << "frame " << frame;
        largest = std::max(largest, std::fabs(offset[i]));
        if (frame > 540) lateLargest = std::max(lateLargest, std::fabs(offset[i]));
      }
      // Counts swings through zero on x. `lastX` keeps the last value that was not zero, so 3, 0,
      // -2 still counts as one change.
      if (offset.x * lastX < 0.f) ++sideChanges;
      if (offset.x != 0.f) lastX = offset.x;
    }
    // The limit alone would also pass for a shake that hardly moves, so the peak has to come near
    // the full 10 degrees.
    EXPECT_GT(largest, 9.f);
    if (fadeOut) {
      EXPECT_LT(lateLargest, 1.1f) << "faded to a tenth";
    } else {
      EXPECT_GT(lateLargest, 8.f);
    }
    EXPECT_NEAR(sideChanges, 200, 20) << "20 shakes a second";
    EXPECT_TRUE(shake.IsActive());
    engine.Step(1);
    EXPECT_FALSE(shake.IsActive());
    // Exact, not near: repeated shakes must not let the rest rotation drift.
    EXPECT_EQ(box.localRotation(), rest);
  }
}

TEST_F(ShortcutTest, MaterialColoursByNameAndTheBlendableGlowPulse) {
  auto mat = std::make_shared<Material>("ball", Color(0.2f, 0.4f, 0.6f, 1.f));
  // Only the named property may change; the material's main colour is checked to be untouched.
  tween::MaterialColor(mat, "_EmissionColor", Color(1, 0, 0, 1), 0.1f);
  engine.Step(6);
  EXPECT_EQ(mat->GetColor("_EmissionColor"), Color(1, 0, 0, 1));
  EXPECT_EQ(mat->color(), Color(0.2f, 0.4f, 0.6f, 1.f));

  // The ball glow: a blendable 0.1 s pulse to white, then back to the resting colour over 0.3 s;
  // a second pulse during the first restarts it from the resting colour.
  struct Glow {
    // Holds whichever stage is running. The rise replaces `effectTw` with the return from its own
    // completion, so one handle is enough to stop the pulse at any point. The callbacks capture
    // `this`, so the object must stay in place while a pulse runs.
    MaterialPtr mat;
    Color startCol{0.1f, 0.2f, 0.3f, 1.f};
    tween::Tween effectTw;
    void Pulse() {
      if (effectTw.IsActive()) {
        // Kill without completing, or the end of the rise would start a return tween as well.
        effectTw.Kill();
        // The killed tween leaves the colour part way. The next one takes its start from the
        // material, so the resting colour has to be written back first.
        mat->SetColor("_EmissionColor", startCol);
      }
      effectTw = tween::BlendableMaterialColor(mat, "_EmissionColor", Color::White(), 0.1f).OnComplete([this] {
        effectTw = tween::BlendableMaterialColor(mat, "_EmissionColor", startCol, 0.3f).OnComplete([this] {
          effectTw = {};
        });
      });
    }
  } glow;
  glow.mat = mat;
  mat->SetColor("_EmissionColor", glow.startCol);
  glow.Pulse();
  // Six frames for the rise, then 18 for the return, which starts from the completion in frame 6
  // without losing a frame.
  engine.Step(6);
  ExpectColor(mat->GetColor("_EmissionColor"), Color::White(), 1e-6f);
  engine.Step(18);
  ExpectColor(mat->GetColor("_EmissionColor"), glow.startCol, 1e-6f);
  EXPECT_FALSE(glow.effectTw.IsActive());

  glow.Pulse();
  // Ten frames are the full rise plus four of the return, so the second pulse interrupts the
  // return stage. The 24 frames after it are one whole pulse, and no tween may be left over.
  engine.Step(10);
  glow.Pulse();
  engine.Step(24);
  ExpectColor(mat->GetColor("_EmissionColor"), glow.startCol, 1e-6f);
  EXPECT_EQ(tweens.activeCount(), 0);
}

// A null material and a 64-character property name each log one error and give back an inactive
// handle, so callers can go on using the result without a check.
TEST_F(ShortcutTest, MaterialShortcutRefusesBadInput) {
  Log::Capture log;
  auto mat = std::make_shared<Material>();
  EXPECT_FALSE(tween::MaterialColor(nullptr, "_Color", Color::White(), 0.1f).IsActive());
  EXPECT_FALSE(tween::BlendableMaterialColor(mat, std::string(64, 'x'), Color::White(), 0.1f).IsActive());
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  engine.Step(10);
  EXPECT_EQ(mat->color(), Color::White());
}

// Stand-ins with the UI toolkit's method names.
class FakeRect : public Component {
 public:
  // Neither axis starts at zero, so a shortcut for one axis that resets the other is noticed.
  Vector2 anchored{-200, -80};
  Vector3 world{0.f};
  Vector2 anchoredPosition() const { return anchored; }
  void SetAnchoredPosition(Vector2 p) { anchored = p; }
  Vector3 position() const { return world; }
  void SetPosition(Vector3 p) { world = p; }
};
class FakeImage : public Component {
 public:
  Color c{1, 1, 1, 1};
  Color color() const { return c; }
  void SetColor(Color v) { c = v; }
};
class FakeGroup : public Component {
 public:
  float a = 1.f;
  float alpha() const { return a; }
  void SetAlpha(float v) { a = v; }
};

// Each shortcut gets a component of its own, so no tween writes over another's result. The
// single-axis and alpha shortcuts must keep the rest of the value: y stays -80 for AnchoredX, and
// the colour channels stay for ImageAlpha.
TEST_F(ShortcutTest, UiShortcutsDriveTheirComponents) {
  GameObject& ui = CreateGameObject("ui");
  auto& pos = ui.AddComponent<FakeRect>();
  auto& x = ui.AddComponent<FakeRect>();
  auto& y = ui.AddComponent<FakeRect>();
  auto& world = ui.AddComponent<FakeRect>();
  auto& tint = ui.AddComponent<FakeImage>();
  auto& fade = ui.AddComponent<FakeImage>();
  auto& group = ui.AddComponent<FakeGroup>();
  tint.c = fade.c = Color(0.5f, 0.6f, 0.7f, 1.f);
  tween::AnchoredPosition(pos, {100, 200}, 0.1f);
  tween::AnchoredX(x, 400, 0.1f);
  tween::AnchoredY(y, 500, 0.1f);
  tween::RectPosition(world, {1, 2, 3}, 0.1f);
  tween::ImageColor(tint, Color(1, 0, 0, 0.5f), 0.1f);
  tween::ImageAlpha(fade, 0.f, 0.1f);
  tween::GroupAlpha(group, 0.f, 0.1f);
  engine.Step(6);
  EXPECT_EQ(pos.anchored, Vector2(100, 200));
  EXPECT_EQ(x.anchored, Vector2(400, -80));
  EXPECT_EQ(y.anchored, Vector2(-200, 500));
  EXPECT_EQ(world.world, Vector3(1, 2, 3));
  EXPECT_EQ(tint.c, Color(1, 0, 0, 0.5f));
  EXPECT_EQ(fade.c, Color(0.5f, 0.6f, 0.7f, 0.f));
  EXPECT_EQ(group.a, 0.f);

  // The start-screen hand: anchored X from -200 to 400 and back, 1.5 s a sweep, until hidden.
  auto& hand = ui.AddComponent<FakeRect>();
  tween::Tween swing = tween::AnchoredX(hand, 400, 1.5f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
  // A sweep is 90 frames over 600 units. Frame 45 is half way, -200 + 300 = 100, as the ease is
  // symmetric; 135 is half way back, 180 is the start again and 270 the end of the third sweep.
  const std::pair<int, float> marks[] = {{45, 100.f}, {90, 400.f}, {135, 100.f}, {180, -200.f}, {270, 400.f}};
  int frames = 0;
  for (auto [at, expected] : marks) {
    engine.Step(at - frames);
    frames = at;
    EXPECT_NEAR(hand.anchored.x, expected, 1e-2f) << "frame " << at;
    EXPECT_EQ(hand.anchored.y, -80.f);
  }
  // Only the component is destroyed, its object lives on, and the test never calls SetTarget: the
  // shortcut itself has to tie the tween to the component.
  Destroy(hand);
  engine.Step(2);
  EXPECT_FALSE(swing.IsActive()) << "destroying the component kills its tween";
}

}  // namespace
