// The input system's per-frame state, fed through the pointer queue by injection or directly.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.hpp"
#include "engine/input/inject.hpp"
#include "engine/input/input.hpp"

using namespace engine;

namespace {

using Kind = PointerEvent::Kind;

// Everything a frame's readers can see.
struct Snapshot {
  bool held, down, up;
  Vector2 mouse;
  std::vector<Touch> touches;
};

// Reads through the static Input calls, so it must run after Frame and while the engine still
// lives. Touches are copied out by value, which lets a snapshot be compared after its engine is
// gone.
Snapshot Take() {
  Snapshot s{Input::GetMouseButton(0), Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0), Input::mousePosition(), {}};
  for (int i = 0; i < Input::touchCount(); ++i) s.touches.push_back(Input::GetTouch(i));
  return s;
}

// Compares exactly, with no tolerance, since both runs are fed the same numbers. Touches are
// matched by index, so the same fingers in another order count as a difference.
bool Same(const Snapshot& a, const Snapshot& b) {
  // Checking the touch counts here is what lets the loop below index b with a's size.
  if (a.held != b.held || a.down != b.down || a.up != b.up || a.mouse != b.mouse || a.touches.size() != b.touches.size())
    return false;
  for (std::size_t i = 0; i < a.touches.size(); ++i) {
    const Touch &x = a.touches[i], &y = b.touches[i];
    if (x.fingerId != y.fingerId || x.position != y.position || x.deltaPosition != y.deltaPosition ||
        x.phase != y.phase || x.pressedThisFrame != y.pressedThisFrame || x.startPosition != y.startPosition)
      return false;
  }
  return true;
}

struct InputEngine {
  // Must stay above input: members are initialised in declaration order, and input's initialiser
  // calls AddSystem on this engine.
  Engine engine;
  InputSystem& input = engine.AddSystem<InputSystem>();
};

// Frames of pointer events: the same script runs through the injection helpers and through raw
// queue pushes (what the window system does with SDL events).
const std::vector<std::vector<PointerEvent>> kScript = {
    {{Kind::Down, 0, {100, 200}}},
    {{Kind::Move, 0, {110, 200}}, {Kind::Move, 0, {130, 190}}},
    {},
    {{Kind::Down, 4, {400, 500}}, {Kind::Move, 0, {140, 190}}},
    {{Kind::Up, 0, {150, 180}}},
    {{Kind::Move, 4, {390, 520}}},
    {{Kind::Up, 4, {390, 520}}, {Kind::Down, 0, {10, 20}}, {Kind::Up, 0, {12, 24}}},
    {},
};

// The helpers take no engine, so one must already exist when this runs; RunScript creates it
// first. kScript holds no Cancel, so the script does not reach that case.
void Inject(const PointerEvent& e) {
  switch (e.kind) {
    case Kind::Down: input::Press(e.position, e.finger); break;
    case Kind::Move: input::Move(e.position, e.finger); break;
    case Kind::Up: input::Release(e.position, e.finger); break;
    case Kind::Cancel: input::Cancel(e.finger); break;
  }
}

std::vector<Snapshot> RunScript(bool injected) {
  // A new engine for each run, so no held finger or mouse position carries over from the injected
  // run to the queued one.
  InputEngine ie;
  std::vector<Snapshot> out;
  for (const auto& frame : kScript) {
    for (const auto& e : frame) {
      if (injected) Inject(e);
      else ie.engine.pointerQueue().Push(e);
    }
    // The whole script frame is queued before this single Frame. Empty script frames are stepped
    // too, so out[i] is the state after kScript[i].
    ie.engine.Frame();
    out.push_back(Take());
  }
  return out;
}

}  // namespace

TEST(InputTest, InjectedInputReadsExactlyLikeQueuedPlatformEvents) {
  const auto injected = RunScript(true);
  const auto queued = RunScript(false);
  ASSERT_EQ(injected.size(), queued.size());
  for (std::size_t i = 0; i < injected.size(); ++i) EXPECT_TRUE(Same(injected[i], queued[i])) << "frame " << i;

  // And what that script means, frame by frame.
  const auto& f = injected;
  EXPECT_TRUE(f[0].down && f[0].held && !f[0].up);
  ASSERT_EQ(f[0].touches.size(), 1u);
  EXPECT_EQ(f[0].touches[0].phase, TouchPhase::Began);
  EXPECT_EQ(f[1].touches[0].phase, TouchPhase::Moved);
  // Finger 0 went down at (100, 200) and passes (110, 200) on its way to (130, 190), so the
  // frame's delta is 130 - 100 = 30 and 190 - 200 = -10.
  EXPECT_EQ(f[1].touches[0].deltaPosition, Vector2(30, -10)) << "moves within a frame add up";
  EXPECT_EQ(f[1].mouse, Vector2(130, 190));
  EXPECT_FALSE(f[1].down) << "down lasts one frame";
  EXPECT_EQ(f[2].touches[0].phase, TouchPhase::Stationary);
  EXPECT_EQ(f[2].touches[0].deltaPosition, Vector2(0, 0));
  ASSERT_EQ(f[3].touches.size(), 2u);
  EXPECT_EQ(f[3].touches[1].fingerId, 4) << "touches in the order they went down";
  EXPECT_FALSE(f[3].down) << "a second finger is not the mouse";
  EXPECT_TRUE(f[4].up && !f[4].held);
  EXPECT_EQ(f[4].touches[0].phase, TouchPhase::Ended) << "a lifted finger is listed for its last frame";
  // The finger has since moved and lifted at (150, 180), but its start stays where it was pressed
  // in frame 0.
  EXPECT_EQ(f[4].touches[0].startPosition, Vector2(100, 200));
  ASSERT_EQ(f[5].touches.size(), 1u);
  EXPECT_FALSE(f[5].held) << "the mouse does not pass to a finger that was already down";
  // Finger 4 moved to (390, 520) in this frame; the mouse stays where finger 0 lifted.
  EXPECT_EQ(f[5].mouse, Vector2(150, 180));
  // Frame 6: finger 4 lifts, and finger 0 taps within the frame.
  EXPECT_TRUE(f[6].down && f[6].up && !f[6].held) << "a press and release in one frame is down and up";
  ASSERT_EQ(f[6].touches.size(), 2u);
  EXPECT_EQ(f[6].touches[1].phase, TouchPhase::Ended);
  EXPECT_TRUE(f[6].touches[1].pressedThisFrame);
  // Measured from the press within the same frame: (12, 24) - (10, 20).
  EXPECT_EQ(f[6].touches[1].deltaPosition, Vector2(2, 4));
  EXPECT_TRUE(f[7].touches.empty());
}

TEST(InputTest, BadOrStrayEventsAreIgnored) {
  InputEngine ie;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  input::Release({5, 5}, 2);                 // a release without a press
  input::Move({5, 5}, 7);                    // a move without a press
  input::Press({nan, 3}, 1);                 // not a position
  input::Press({std::numeric_limits<float>::infinity(), 3}, 1);
  input::Press({5, 5}, -1);                  // not a finger
  // All five events above are handled in this one frame, and none may leave a touch behind.
  ie.engine.Frame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(1)) << "only button 0 exists";

  // More fingers than slots: the extra ones are dropped, the rest keep working.
  for (int i = 0; i < InputSystem::kMaxFingers + 3; ++i) input::Press({float(i), 0}, 100 + i);
  ie.engine.Frame();
  EXPECT_EQ(Input::touchCount(), InputSystem::kMaxFingers);
  // One past the last valid index: an out-of-range read returns a placeholder touch with finger
  // -1, as the negative index below does.
  const Touch none = Input::GetTouch(InputSystem::kMaxFingers);
  EXPECT_EQ(none.fingerId, -1);
  EXPECT_EQ(none.phase, TouchPhase::Canceled);
  EXPECT_EQ(Input::GetTouch(-1).fingerId, -1);
}

TEST(InputTest, LosingFocusCancelsHeldFingers) {
  InputEngine ie;
  input::Press({50, 60}, 0);
  input::Press({70, 80}, 1);
  // Lets both presses register as touches before focus goes, so there is something held to cancel.
  ie.engine.Frame();
  ie.engine.SendApplicationFocus(false);
  ie.engine.Frame();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Canceled);
  // A cancel releases the mouse button just as a lift does. Finger 0 was pressed first, so it is
  // the one that holds the mouse.
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(Input::mousePosition(), Vector2(50, 60)) << "a cancel keeps the last position";
  ie.engine.SendApplicationFocus(true);
  ie.engine.Frame();
  // Cancelled touches are listed for one frame, and regaining focus does not bring them back.
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST(InputTest, NoInputSystemReadsNothing) {
  Engine engine;
  // With no InputSystem added, this press has no reader; the calls below must return their empty
  // defaults.
  input::Press({1, 1});
  engine.Frame();
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_TRUE(Input::frameEvents().empty());
}
