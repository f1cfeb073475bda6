// The touch components: drag-to-rotate, multi-finger drag with its isFinger flag, drag-to-translate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"
#include "engine/input/drag_rotate.hpp"
#include "engine/input/drag_translate.hpp"
#include "engine/input/inject.hpp"
#include "engine/input/input.hpp"
#include "engine/input/multi_finger_drag.hpp"

using namespace engine;

namespace {

// Stands in for the UI: everything left of x = 100 is a button bar.
class LeftBarIsUI : public PointerHitTest {
 public:
  // The edge is exclusive: x = 99 is on the bar, x = 100 is the world.
  bool IsPointerOverUI(Vector2 p) override { return p.x < 100; }
};

struct DragEngine {
  Engine engine;
  DragEngine() {
    engine.AddSystem<InputSystem>();
    engine.AddSystem<LeftBarIsUI>();
  }
};

// Angle of a rotation about +Z, in degrees.
float ZAngle(const Transform& t) {
  // Turns the X axis and measures where it points. The result lies between −180° and 180°, so the
  // tests keep their turns well below half a circle.
  const Vector3 x = t.rotation() * Vector3(1, 0, 0);
  return std::atan2(x.y, x.x) * kRad2Deg;
}

// Drags finger 0 from `from` by `dx` pixels in one frame, then holds still.
void DragOnce(Engine& e, Vector2 from, float dx) {
  // Press and move need a frame each: the first frame fixes the start and the second sees the
  // move. The finger is never lifted, so a test can go on from its end point with another Move.
  input::Press(from);
  e.Frame();
  input::Move(from + Vector2(dx, 0));
  e.Frame();
}

}  // namespace

TEST(DragRotateTest, TurnsByDegreesPerPixelWithAndWithoutDampening) {
  const float damp = 10.f;
  const float frame = static_cast<float>(Engine::kVirtualFrame);
  struct Case {
    float dampening;
    int framesAfterMove;
    float expected;
  };
  // 40 px at 0.25 °/px is 10°; dampening applies 1 − e^(−10/60) of what is pending per frame.
  const float share = 1.f - std::exp(-damp * frame);
  // A dampening of −1 applies the whole turn at once. With 10, share is 1 − e^(−1/6) ≈ 0.154: the
  // first frame gives about 1.54°, two give 10 × (1 − 0.846²) ≈ 2.83°, and after 120 more the rest
  // is far below the tolerance.
  const Case cases[] = {
      {-1.f, 0, 10.f},
      {-1.f, 30, 10.f},
      {damp, 0, 10.f * share},
      {damp, 1, 10.f * (1.f - (1.f - share) * (1.f - share))},
      {damp, 120, 10.f},
  };
  for (const Case& c : cases) {
    DragEngine de;
    auto& rot = CreateGameObject("cylinder").AddComponent<DragRotate>();
    rot.degreesPerPixel = 0.25f;
    rot.dampening = c.dampening;
    DragOnce(de.engine, {300, 300}, 40);
    de.engine.Step(c.framesAfterMove);
    EXPECT_NEAR(ZAngle(rot.transform()), c.expected, 1e-3f) << "dampening " << c.dampening << ", +" << c.framesAfterMove;
  }
}

TEST(DragRotateTest, DisabledItIgnoresDragsAndEnablingDropsWhatWasPending) {
  DragEngine de;
  auto& rot = CreateGameObject("cylinder").AddComponent<DragRotate>();
  rot.degreesPerPixel = 1.f;
  rot.dampening = 5.f;
  rot.SetEnabled(false);
  DragOnce(de.engine, {300, 300}, 30);
  EXPECT_FLOAT_EQ(ZAngle(rot.transform()), 0.f);

  rot.SetEnabled(true);
  // The finger stayed down at x = 330, so this is another 30 px, or 30° at one degree per pixel.
  // One frame at dampening 5 applies only about 8 % of it, roughly 2.4°.
  input::Move({360, 300});
  de.engine.Frame();
  rot.SetEnabled(false);  // mid-flick: part of the 30° is still pending
  EXPECT_GT(rot.pendingDegrees(), 0.f);
  const float stopped = ZAngle(rot.transform());
  de.engine.Step(10);
  EXPECT_FLOAT_EQ(ZAngle(rot.transform()), stopped);
  rot.SetEnabled(true);
  // Enabling clears what was pending, so the turn does not finish late once the component runs
  // again.
  EXPECT_EQ(rot.pendingDegrees(), 0.f);
  de.engine.Step(10);
  EXPECT_FLOAT_EQ(ZAngle(rot.transform()), stopped);
}

TEST(DragRotateTest, FingersThatStartedOverUIDoNotTurnIt) {
  DragEngine de;
  auto& rot = CreateGameObject("cylinder").AddComponent<DragRotate>();
  rot.dampening = -1;
  DragOnce(de.engine, {50, 300}, 200);  // starts on the bar, drags out over the world
  EXPECT_FLOAT_EQ(ZAngle(rot.transform()), 0.f);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_TRUE(Input::GetTouch(0).startedOverUI);

  rot.filter.ignoreStartedOverUI = false;
  // The finger stands at x = 250 after the first drag, so this adds 40 px. Only these count; the
  // 200 px ignored earlier are not made up for.
  input::Move({290, 300});
  de.engine.Frame();
  EXPECT_NEAR(ZAngle(rot.transform()), 40 * rot.degreesPerPixel, 1e-4f);
}

namespace {
// Reads the flag during the frame (after every Update) and in the drag listener.
class FlagProbe : public Behaviour {
 public:
  Ref<MultiFingerDrag> drag;
  std::vector<bool> lateSeen;
  // LateUpdate falls between the drag's update and the end of the frame, so it sees the flag set
  // even in frames that clear it at their end.
  void LateUpdate() override { lateSeen.push_back(drag->FingerCheck()); }
};
}  // namespace

TEST(MultiFingerDragTest, IsFingerIsSetBeforeTheDeltaAndClearedAtTheEndOfTheFrameWithoutAWorldListener) {
  for (bool withWorldListener : {false, true}) {
    SCOPED_TRACE(withWorldListener ? "with world-from-to listener" : "without");
    DragEngine de;
    auto& go = CreateGameObject("cylinder");
    auto& drag = go.AddComponent<MultiFingerDrag>();
    auto& probe = go.AddComponent<FlagProbe>();
    probe.drag = &drag;
    std::vector<Vector2> deltas;
    std::vector<bool> flagAtDelta;
    drag.onDrag.AddListener([&](Vector2 d) {
      deltas.push_back(d);
      flagAtDelta.push_back(drag.isFinger);
    });
    int worldCalls = 0;
    if (withWorldListener) drag.onWorldFromTo = [&](Vector2, Vector2) { ++worldCalls; };

    de.engine.Frame();  // no finger
    input::Press({300, 300}, 0);
    input::Press({500, 300}, 1);
    de.engine.Frame();
    // Finger 0 moves by (20, 10) and finger 1 by (40, −10), which averages to (30, 0).
    input::Move({320, 310}, 0);
    input::Move({540, 290}, 1);
    de.engine.Frame();
    EXPECT_EQ(drag.isFinger, withWorldListener) << "after a frame with fingers";
    input::Release({320, 310}, 0);
    input::Release({540, 290}, 1);
    de.engine.Frame();
    de.engine.Frame();  // no finger

    // One value for each of the five frames: none, press, move, lift, none. The last is true only
    // with a world listener, because nothing cleared the flag then.
    EXPECT_EQ(probe.lateSeen, (std::vector<bool>{false, true, true, true, withWorldListener}));
    ASSERT_EQ(deltas.size(), 3u) << "one delta per frame with fingers, lifting frame included";
    EXPECT_EQ(deltas[1], Vector2(30, 0)) << "the average of the two fingers";
    EXPECT_EQ(flagAtDelta, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(drag.isFinger, withWorldListener) << "lifting does not clear it";
    EXPECT_EQ(worldCalls, withWorldListener ? 3 : 0);
  }
}

TEST(MultiFingerDragTest, FilterDropsUIFingersAndWrongFingerCounts) {
  DragEngine de;
  auto& drag = CreateGameObject("touch").AddComponent<MultiFingerDrag>();
  drag.filter.requiredFingerCount = 2;
  int raised = 0;
  drag.onDrag.AddListener([&](Vector2) { ++raised; });
  input::Press({300, 300}, 0);
  input::Press({50, 300}, 1);  // on the UI bar
  // The finger count is taken after the UI filter: two fingers are down, but only the one at x =
  // 300 passes.
  de.engine.Step(3);
  EXPECT_EQ(raised, 0) << "one passing finger where two are required";
  EXPECT_FALSE(drag.FingerCheck());
  // Three fingers are down now and two of them pass, which meets the required count.
  input::Press({400, 300}, 2);
  de.engine.Frame();
  EXPECT_EQ(raised, 1);
}

namespace {
// A game-style extension: clamps x and counts the overridden steps.
class ClampedDrag : public DragTranslate {
 public:
  int resets = 0;
  void ResetDrag() override {
    ++resets;
    gain = 0.02f;
    DragTranslate::ResetDrag();
  }
  void StepMovement(float dt) override {
    // The base step moves the object first and the clamp corrects the result; the other way round,
    // a frame could end outside the range.
    DragTranslate::StepMovement(dt);
    Vector3 p = transform().position();
    p.x = Clamp(p.x, -3.f, 3.f);
    transform().SetPosition(p);
  }
};
}  // namespace

TEST(DragTranslateTest, MovesInWorldSpaceThroughItsAxesAndGain) {
  DragEngine de;
  auto& parent = CreateGameObject("turned");
  // The parent's quarter turn would send a move along its local X somewhere else, so the x and z
  // checks below tell world axes from local ones.
  parent.transform().SetRotation(Euler(0, 90, 0));
  auto& target = CreateGameObject("aim", &parent.transform());
  target.transform().SetPosition({1, 2, 3});
  auto& drag = target.AddComponent<DragTranslate>();
  drag.axisA = {1, 0, 0};
  drag.axisB = {0, 0, 1};
  drag.gain = 0.1f;
  drag.dampening = -1;
  input::Press({300, 300});
  de.engine.Frame();
  // The delta is (20, −10). At gain 0.1 it moves +2 along axisA and −1 along axisB, so (1, 2, 3)
  // becomes (3, 2, 2).
  input::Move({320, 290});
  de.engine.Frame();
  const Vector3 p = target.transform().position();
  EXPECT_NEAR(p.x, 3.f, 1e-5f) << "axes are world axes, whatever the parent's turn";
  EXPECT_NEAR(p.y, 2.f, 1e-5f);
  EXPECT_NEAR(p.z, 2.f, 1e-5f);

  // Dampened, the offset arrives over time and all of it arrives.
  drag.dampening = 10;
  // Another 10 px, or +1 in x, so the target settles at x = 4.
  input::Move({330, 290});
  de.engine.Frame();
  EXPECT_GT(drag.pendingOffset().x, 0.f);
  de.engine.Step(200);
  EXPECT_NEAR(target.transform().position().x, 4.f, 1e-4f);
  EXPECT_EQ(drag.pendingOffset(), Vector3(0.f));
}

TEST(DragTranslateTest, ExtensionsOverrideSetupAndStepAndFedDeltasNeedItEnabled) {
  DragEngine de;
  auto& go = CreateGameObject("aim");
  auto& drag = go.AddComponent<ClampedDrag>();
  drag.dampening = -1;
  EXPECT_EQ(drag.resets, 1) << "set-up runs when enabled";
  drag.FeedFrom(go.AddComponent<MultiFingerDrag>());

  input::Press({300, 300});
  de.engine.Frame();
  // The delta is (200, 50) and the gain 0.02, which gives 4 in x, clamped to 3, and 1 in y.
  input::Move({500, 350});
  de.engine.Frame();
  EXPECT_FLOAT_EQ(go.transform().position().x, 3.f) << "the override clamps 200 px × 0.02";
  EXPECT_FLOAT_EQ(go.transform().position().y, 1.f);

  drag.SetEnabled(false);
  // The multi-finger drag stays enabled and still sees this move. Its 50 px in y would lift the
  // object to 2 if the delta were kept for later.
  input::Move({300, 400});
  de.engine.Frame();
  drag.SetEnabled(true);
  EXPECT_EQ(drag.resets, 2);
  de.engine.Frame();
  EXPECT_FLOAT_EQ(go.transform().position().y, 1.f) << "deltas fed while disabled are dropped";
}

TEST(DragComponentsTest, DraggingFramesAllocateNothing) {
  DragEngine de;
  auto& go = CreateGameObject("cylinder");
  go.AddComponent<DragRotate>();
  auto& multi = go.AddComponent<MultiFingerDrag>();
  CreateGameObject("aim").AddComponent<DragTranslate>().FeedFrom(multi);
  input::Press({300, 300}, 0);
  input::Press({350, 300}, 1);
  // A few frames with both fingers down come before the counting, so that first-use allocations
  // are not included.
  de.engine.Step(5);
  AllocationScope scope;
  for (int i = 0; i < 60; ++i) {
    input::Move({300.f + float(i), 300}, 0);
    input::Move({350.f - float(i), 300.f + float(i)}, 1);
    de.engine.Frame();
  }
  // The lifting frame lies inside the counted span too, so ending a touch must not allocate
  // either.
  input::Release({360, 300}, 0);
  de.engine.Frame();
  EXPECT_EQ(scope.count(), 0u);
}
