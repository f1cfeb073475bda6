// Gate walls and the rotating cylinder, with real balls flying through real triggers.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/track/fixture.hpp"

using namespace ballgate;
using namespace engine;
using ballgate::tracktest::TrackWorld;
using State = WallState::State;

namespace {

// Balls added in each drawn frame (the recorder samples the count in LateUpdate) from sample
// `from` on, against `base`, leaving out the quiet frames before and after.
std::vector<int> AddedPerFrame(const std::vector<int>& counts, std::size_t from, int base) {
  std::vector<int> added;
  for (std::size_t i = from; i < counts.size(); ++i) {
    added.push_back(counts[i] - base);
    base = counts[i];
  }
  while (!added.empty() && added.back() == 0) added.pop_back();
  while (!added.empty() && added.front() == 0) added.erase(added.begin());
  return added;
}

}  // namespace

TEST(PlusGateTest, AddsItsBallsBehindTheFirstBallOverTheRightFrames) {
  struct Case {
    int value;
    std::vector<int> perFrame;
  };
  const Case cases[] = {
      {3, {1, 1, 1}},
      {10, std::vector<int>(10, 1)},
      {12, {5, 5}},  // 5 a frame above 10; the remainder of 12 / 5 is not added
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TrackWorld w;
    Transform& group = w.Group(10);
    WallState& gate = w.Gate(group, State::plus, c.value, {0, -2, 0});
    EXPECT_EQ(gate.myText->text(), std::string("+").append(std::to_string(c.value)));

    const Vector3 start{0.6f, -2.f, 9.9f};
    BallState& first = w.Launch(start, {0, 0, 1});
    const int base = w.pool().GetTotalBallCount();
    const std::size_t from = w.recorder->counts.size();
    const std::size_t logFrom = w.log.entries.size();
    w.engine.Step(20);
    EXPECT_EQ(AddedPerFrame(w.recorder->counts, from, base), c.perFrame);
    EXPECT_TRUE(gate.isPassed);
    EXPECT_TRUE(gate.passEffect->activeSelf());
    EXPECT_EQ(w.cam().target.get(), &first.transform()) << "the camera follows the ball that fired the gate";

    // Spawned at the height and depth where the first ball touched the gate, x within 0.1 of the
    // centre line, at 0.8 of its speed.
    auto spawned = w.log.Of(false, logFrom);
    int total = 0;
    for (int n : c.perFrame) total += n;
    ASSERT_EQ(static_cast<int>(spawned.size()), total);
    for (const auto& e : spawned) {
      EXPECT_LE(std::fabs(e.position.x), 0.1f);
      EXPECT_EQ(e.position.y, spawned[0].position.y);
      EXPECT_EQ(e.position.z, spawned[0].position.z);
      EXPECT_NEAR(e.velocity.z, 0.8f, 1e-4f);
    }
    EXPECT_FLOAT_EQ(spawned[0].position.y, start.y);
    EXPECT_NEAR(spawned[0].position.z, start.z, 0.05f);

    // Later balls pass unchanged.
    const int before = w.pool().GetTotalBallCount();
    w.Launch({-0.6f, -2.f, 9.9f}, {0, 0, 1});
    w.engine.Step(20);
    EXPECT_EQ(w.pool().GetTotalBallCount(), before + 1);
  }
}

TEST(PlusGateTest, PushesTheBallsBehindItSidewaysAwayFromTheCentre) {
  TrackWorld w;
  WallState& gate = w.Gate(w.Group(10), State::plus, 1, {0, -2, 0});
  BallState& left = w.Launch({-1.5f, -2.f, 8.f}, {0, 0, 0});
  BallState& right = w.Launch({2.f, -2.f, 8.f}, {0, 0, 0});
  BallState& far = w.Launch({2.f, -2.f, 2.f}, {0, 0, 0});  // beyond the 3-unit box behind the gate
  w.engine.Step(2);
  gate.PlusBallEffect();
  w.engine.Step(3);  // the force acts over the next physics step
  EXPECT_NEAR(left.myRb->velocity().x, -1.5f * 350 * 0.02f, 1e-3f);
  EXPECT_NEAR(right.myRb->velocity().x, 2.f * 350 * 0.02f, 1e-3f);
  EXPECT_EQ(far.myRb->velocity().x, 0.f);
}

TEST(MinusGateTest, SwallowsBallsCountingDownThenVanishesHandingTheCameraANeighbour) {
  for (bool neighbour : {true, false}) {
    SCOPED_TRACE(neighbour);
    TrackWorld w;
    WallState& gate = w.Gate(w.Group(10), State::minus, 3, {0, -2, 0}, 0, {0.4f, 0.4f, 0.4f});
    EXPECT_EQ(gate.myText->text(), "-3");
    Transform* before = w.cam().target.get();
    // Inside the 1-unit box around the gate but clear of its trigger.
    BallState* side = neighbour ? &w.Launch({0.95f, -2.f, 10.f}, {0, 0, 0}) : nullptr;
    const int live = w.pool().GetTotalBallCount();
    const std::size_t queued = w.pool().ballQueue.size();

    const char* labels[] = {"-2", "-1", "-0"};
    for (int i = 0; i < 3; ++i) {
      BallState& b = w.Launch({0, -2.f, 10.f}, {0, 0, 0});
      w.engine.Step(3);
      EXPECT_FALSE(b.gameObject().activeSelf()) << "swallowed";
      EXPECT_EQ(gate.calcValue, 2 - i);
      EXPECT_EQ(gate.myText->text(), labels[i]);
      EXPECT_EQ(gate.gameObject().activeSelf(), i < 2);
    }
    EXPECT_EQ(w.pool().GetTotalBallCount(), live);
    EXPECT_EQ(w.pool().ballQueue.size(), queued) << "the swallowed balls are back in the pool";
    EXPECT_EQ(w.cam().target.get(), neighbour ? &side->transform() : before);

    // The stage reset restores the counter and the label (as the track's reset does).
    gate.ResetWall();
    gate.gameObject().SetActive(true);
    EXPECT_EQ(gate.calcValue, 3);
    EXPECT_EQ(gate.myText->text(), "-3");
  }
}

TEST(MultiplyGateTest, CopiesEligibleBallsByGenerationLevel) {
  TrackWorld w;
  WallState& x2 = w.Gate(w.Group(10), State::multiply, 2, {0, -2, 0}, 0, {3, 3, 0.4f});
  WallState& x3 = w.Gate(w.Group(20), State::multiply, 3, {0, -2, 0}, 1, {3, 3, 0.4f});
  EXPECT_EQ(x2.myText->text(), "X2");
  const int live = w.pool().GetTotalBallCount();
  BallState& first = w.Launch({0, -2.f, 9.5f}, {0, 0, 5});

  auto levels = [&] {
    std::vector<int> out;
    for (const auto& e : w.log.entries) {
      if (!e.shot && e.object->activeSelf()) out.push_back(e.object->GetComponent<BallState>()->GetCurrentLevel());
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  w.engine.Step(30);  // through X2 and well clear of it; the copy started inside it
  EXPECT_EQ(w.pool().GetTotalBallCount(), live + 2);
  EXPECT_EQ(levels(), (std::vector<int>{0, 1})) << "one copy at level 1, not copied again by the same gate";
  EXPECT_TRUE(x2.isPassed);

  w.engine.Step(150);  // through X3 (level 1): both are copied twice more, at level 2
  EXPECT_EQ(w.pool().GetTotalBallCount(), live + 6);
  EXPECT_EQ(levels(), (std::vector<int>{0, 1, 2, 2, 2, 2}));
  EXPECT_EQ(first.GetCurrentLevel(), 0) << "the passing ball keeps its level";
  EXPECT_EQ(x3.myText->text(), "X3");
}

TEST(GateGroupTest, APlusPassHidesTheMinusGateSpendsThePlusGatesAndLeavesMultiplyLive) {
  TrackWorld w;
  Transform& group = w.Group(10);
  WallState& plusA = w.Gate(group, State::plus, 2, {-3, -2, 0});
  WallState& minus = w.Gate(group, State::minus, 3, {-1, -2, 0});
  WallState& plusB = w.Gate(group, State::plus, 4, {1, -2, 0});
  WallState& times = w.Gate(group, State::multiply, 2, {3, -2, 0});

  w.Launch({-3, -2.f, 9.9f}, {0, 0, 1});
  w.engine.Step(5);
  EXPECT_FALSE(minus.gameObject().activeSelf()) << "hidden at once";
  EXPECT_TRUE(plusA.isPassed);
  EXPECT_TRUE(plusB.isPassed);
  EXPECT_FALSE(times.isPassed);
  EXPECT_FALSE(plusB.passEffect->activeSelf()) << "spent, not passed";

  int before = w.pool().GetTotalBallCount();
  w.Launch({1, -2.f, 9.9f}, {0, 0, 3});  // through the spent plus gate, and well past it
  w.engine.Step(30);
  EXPECT_EQ(w.pool().GetTotalBallCount(), before + 1) << "nothing added";
  before = w.pool().GetTotalBallCount();
  w.Launch({3, -2.f, 9.9f}, {0, 0, 1});  // through the multiply gate
  w.engine.Step(20);
  EXPECT_EQ(w.pool().GetTotalBallCount(), before + 2) << "one copy";
  EXPECT_TRUE(times.isPassed);
  EXPECT_TRUE(minus.isPassed == false && minus.calcValue == 3) << "the hidden minus gate swallowed nothing";

  // The track's reset puts every wall back live.
  for (int i = 0; i < group.childCount(); ++i) {
    auto* ws = group.GetChild(i)->gameObject().GetComponent<WallState>();
    ws->ResetWall();
    ws->gameObject().SetActive(true);
  }
  EXPECT_FALSE(plusA.isPassed || plusB.isPassed || times.isPassed);
  EXPECT_TRUE(minus.gameObject().activeSelf());
}

TEST(GateTest, ContactsWithoutABallAreIgnoredAndAnEmptyPoolSkipsSpawns) {
  TrackWorld w;
  WallState& plus = w.Gate(w.Group(10), State::plus, 5, {0, -2, 0});
  // A body without a BallState.
  auto& crate = CreateGameObject("Crate");
  crate.AddComponent<Rigidbody>();
  crate.AddComponent<SphereCollider>().SetRadius(0.2f);
  crate.transform().SetPosition({0, -2, 10});
  w.engine.Step(3);
  EXPECT_FALSE(plus.isPassed);

  // Drain the pool, then pass: the spawns are skipped without a fault.
  w.Launch({0, -2.f, 9.9f}, {0, 0, 1});
  while (w.pool().GetBall()) {
  }
  const int live = w.pool().GetTotalBallCount();
  w.engine.Step(10);
  EXPECT_TRUE(plus.isPassed);
  EXPECT_EQ(w.pool().GetTotalBallCount(), live);
}

TEST(WallRotatorTest, ATouchOnAButtonStartsNothingATouchElsewhereStartsTheRunOnce) {
  TrackWorld w;
  WallRotator& rot = w.rotator();
  Rigidbody& startBody = *w.startBall(0).gameObject().GetComponent<Rigidbody>();
  const Quaternion created = Euler(0, 0, 10);
  EXPECT_FALSE(rot.rotateDrag->enabled()) << "locked from creation";
  EXPECT_TRUE(rot.IsPointerOverUIObject(TrackWorld::kButtonPoint));
  EXPECT_FALSE(rot.IsPointerOverUIObject(TrackWorld::kOpenPoint));

  input::Press(TrackWorld::kButtonPoint);
  w.engine.Step(3);
  input::Release(TrackWorld::kButtonPoint);
  w.engine.Frame();
  EXPECT_TRUE(rot.isFirstTouch);
  EXPECT_FALSE(rot.rotateDrag->enabled());
  EXPECT_TRUE(startBody.isKinematic()) << "the starting balls still wait";

  input::Press(TrackWorld::kOpenPoint);
  w.engine.Frame();
  EXPECT_FALSE(rot.isFirstTouch);
  EXPECT_TRUE(rot.rotateDrag->enabled());
  EXPECT_FALSE(startBody.isKinematic()) << "released";
  input::Move(TrackWorld::kOpenPoint + Vector2(80, 0));
  w.engine.Step(120);
  input::Release(TrackWorld::kOpenPoint + Vector2(80, 0));
  w.engine.Frame();
  EXPECT_NEAR(tracktest::DegreesBetween(rot.transform().rotation(), created), 80 * rot.rotateDrag->degreesPerPixel, 1e-2f)
      << "the drag turns it";

  // A later touch does not start the run again.
  StartBallSet::instance->ResetStartBall();
  input::Press(TrackWorld::kOpenPoint);
  w.engine.Step(2);
  input::Release(TrackWorld::kOpenPoint);
  w.engine.Frame();
  EXPECT_TRUE(startBody.isKinematic());

  // The ending stops the rotation; the reset event turns it back and re-arms the first touch.
  rot.StopRotator();
  EXPECT_FALSE(rot.rotateDrag->enabled());
  CustomEventManager::instance->ResetStageEvent.Invoke();
  EXPECT_TRUE(rot.isFirstTouch);
  EXPECT_NEAR(tracktest::DegreesBetween(rot.transform().rotation(), created), 0.f, 1e-2f);
  EXPECT_FALSE(rot.rotateDrag->enabled()) << "the reset leaves the drag as it was";
  input::Press(TrackWorld::kOpenPoint);
  w.engine.Frame();
  EXPECT_FALSE(startBody.isKinematic()) << "the next stage's first touch starts it again";
  EXPECT_TRUE(rot.rotateDrag->enabled());
}
