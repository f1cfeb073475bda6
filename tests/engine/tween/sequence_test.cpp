// Sequences: children played in order or together, each reading its start value when reached.
#include <vector>

#include "engine/core/log.hpp"
#include "fixture.hpp"

using namespace engine;
using namespace tweentest;
using tween::Ease;

namespace {

using SequenceTest = TweenFixture;

TEST_F(SequenceTest, IntervalsAndFadesHitTheirMarks) {
  // Blank 0.25 s, fade in 0.66 s, hold 1 s, fade out 0.66 s: fully visible from 0.91 s to 1.91 s,
  // gone at 2.57 s (frames of 1/60 s counted from the frame the sequence is made in).
  float alpha = 0.f;
  std::uint64_t made = 0, faded = 0;
  hook.onUpdate = [&] {
    made = Time::frameCount;
    tween::NewSequence()
        .AppendInterval(0.25f)
        .Append(Float(alpha, 1.f, 0.66f))
        .AppendInterval(1.f)
        .Append(Float(alpha, 0.f, 0.66f).OnComplete([&] { faded = Time::frameCount; }));
  };
  engine.Step(1);
  // Turns a mark counted from `made` into the number of frames still to step, so the marks have to
  // be asked for in rising order. The Step(1) above has to come first because it runs the hook
  // that sets `made`.
  auto at = [&](std::uint64_t frames) {
    engine.Step(static_cast<int>(made + frames - frame()));
    return alpha;
  };
  // Each mark sits on the whole frame beside a boundary: 0.25 s is frame 15, 0.91 s is 54.6
  // frames, 1.91 s is 114.6 and 2.57 s is 154.2. The last fade therefore ends on frame 155.
  EXPECT_EQ(at(14), 0.f);
  EXPECT_NEAR(at(15), 0.f, 1e-6f) << "0.25 s: the fade starts from 0";
  EXPECT_GT(at(20), 0.f);
  EXPECT_LT(at(54), 1.f) << "0.90 s";
  EXPECT_EQ(at(55), 1.f) << "0.917 s";
  EXPECT_EQ(at(114), 1.f) << "1.90 s";
  EXPECT_LT(at(115), 1.f) << "1.917 s";
  EXPECT_GT(at(154), 0.f) << "2.567 s";
  EXPECT_EQ(at(155), 0.f) << "2.583 s";
  EXPECT_EQ(faded, made + 155);
}

// The sequence ends after 18 frames: 6 for the first child, 6 for the interval, 6 for the last
// child. Nine frames land inside the interval, where x is changed by hand. Six more reach the
// middle of the last child, 5 + (2 - 5) * 0.5 = 3.5; a start value of 1 left by the first child
// would give 1.5.
TEST_F(SequenceTest, ChildReadsItsStartValueWhenTheSequenceReachesIt) {
  float x = 0.f;
  tween::Sequence seq = tween::NewSequence()
                            .Append(Float(x, 1.f, 0.1f).SetEase(Ease::Linear))
                            .AppendInterval(0.1f)
                            .Append(Float(x, 2.f, 0.1f).SetEase(Ease::Linear));
  EXPECT_NEAR(seq.duration(), 0.3, 1e-6);
  engine.Step(9);
  x = 5.f;  // during the interval
  engine.Step(6);
  EXPECT_NEAR(x, 3.5f, 1e-4f) << "half way from 5 to 2";
  engine.Step(3);
  EXPECT_EQ(x, 2.f);
  EXPECT_FALSE(seq.IsActive());
}

// The joined tween starts with `a`, so the two share the first 0.2 s and `c` follows the longer
// one: 0.2 + 0.1 = 0.3 s. Completions come at frames 6, 12 and 18, with the sequence's own
// callback after that of its last child.
TEST_F(SequenceTest, JoinPlaysWithTheLastAppendedPiece) {
  float a = 0.f, b = 0.f, c = 0.f;
  std::vector<char> order;
  tween::Sequence seq = tween::NewSequence()
                            .Append(Float(a, 1.f, 0.2f).OnComplete([&] { order.push_back('a'); }))
                            .Join(Float(b, 1.f, 0.1f).OnComplete([&] { order.push_back('b'); }))
                            .Append(Float(c, 1.f, 0.1f).OnComplete([&] { order.push_back('c'); }))
                            .OnComplete([&] { order.push_back('s'); });
  EXPECT_NEAR(seq.duration(), 0.3, 1e-6);
  engine.Step(6);
  EXPECT_EQ(b, 1.f);
  EXPECT_GT(a, 0.f);
  EXPECT_EQ(c, 0.f);
  engine.Step(12);
  EXPECT_EQ(c, 1.f);
  EXPECT_EQ(order, (std::vector<char>{'b', 'a', 'c', 's'}));
}

TEST_F(SequenceTest, KillStopsOrCompletesEveryChild) {
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete);
    float a = 0.f, b = 0.f;
    std::vector<char> order;
    tween::Tween second = Float(b, 1.f, 0.1f).OnComplete([&] { order.push_back('b'); });
    tween::Sequence seq = tween::NewSequence()
                              .Append(Float(a, 1.f, 0.1f).OnComplete([&] { order.push_back('a'); }))
                              .AppendInterval(0.5f)
                              .Append(second)
                              .OnComplete([&] { order.push_back('s'); });
    // Three frames in, `a` is half way and `b` has not been reached. Completing must still run
    // both children in order, then the sequence callback.
    engine.Step(3);
    seq.Kill(complete);
    EXPECT_FALSE(seq.IsActive());
    EXPECT_FALSE(second.IsActive());
    engine.Step(60);
    EXPECT_EQ(b, complete ? 1.f : 0.f);
    EXPECT_EQ(order, complete ? (std::vector<char>{'a', 'b', 's'}) : (std::vector<char>{}));
  }

  // A child's completion may kill its own sequence: nothing after it plays.
  float a = 0.f, b = 0.f;
  // Declared before it is assigned because the callback captures it by reference; by the time the
  // callback runs, it holds the finished handle.
  tween::Sequence seq;
  seq = tween::NewSequence().Append(Float(a, 1.f, 0.1f).OnComplete([&] { seq.Kill(); })).Append(Float(b, 1.f, 0.1f));
  engine.Step(20);
  EXPECT_EQ(a, 1.f);
  EXPECT_EQ(b, 0.f);
}

// Three reasons for refusal: a dead handle, a tween that has already started, and a tween owned by
// another sequence. Each gives one warning and adds nothing to the duration.
TEST_F(SequenceTest, RefusesTweensThatCannotJoin) {
  float x = 0.f;
  tween::Tween killed = Float(x, 1.f, 0.1f);
  killed.Kill();
  tween::Tween played = Float(x, 1.f, 0.1f);
  engine.Step(2);
  tween::Tween taken = Float(x, 1.f, 0.1f);
  tween::NewSequence().Append(taken);

  Log::Capture log;
  tween::Sequence seq = tween::NewSequence().Append(killed).Append(played).Join(taken);
  EXPECT_EQ(log.Count(LogLevel::Warning), 3u);
  EXPECT_EQ(seq.duration(), 0.0);
  EXPECT_TRUE(played.IsActive()) << "a refused tween plays on by itself";
}

TEST_F(SequenceTest, TimeScaleZeroHoldsASequenceAndTargetDestroyedKillsIt) {
  float x = 0.f;
  GameObject& owner = CreateGameObject("owner");
  tween::Tween child = Float(x, 1.f, 0.1f).SetEase(Ease::Linear);
  // Only the sequence has a target; the child must die with it. After six frames the child has
  // played three of its own six, hence 0.5.
  tween::Sequence seq = tween::NewSequence().AppendInterval(0.05f).Append(child).SetTarget(&owner);
  engine.Step(6);
  Time::timeScale = 0.f;
  engine.Step(30);
  EXPECT_NEAR(x, 0.5f, 1e-5f);
  Time::timeScale = 1.f;
  Destroy(owner);
  engine.Step(2);
  EXPECT_FALSE(seq.IsActive());
  EXPECT_FALSE(child.IsActive());
  EXPECT_LT(x, 1.f);
}

}  // namespace
