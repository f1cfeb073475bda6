// Core tween behaviour on the virtual clock: timing, eases, loops, blending, kills, time scale,
// handles and the pool.
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/alloc_counter.hpp"
#include "fixture.hpp"

using namespace engine;
using namespace tweentest;
using tween::Ease;
using tween::LoopType;

namespace {

using TweenTest = TweenFixture;

// N is the value of Time::frameCount when the tween is made. Frame N adds no progress, whether or
// not its tween phase is still to come, and each of the next six adds one sixth of the 0.1 s.
TEST_F(TweenTest, TenthOfASecondTweenEndsSixFramesAfterTheFrameItWasMadeIn) {
  // Made before the tween phase, after it, or between frames: always N + 6.
  enum class When { Update, LateUpdate, BetweenFrames };
  for (When when : {When::Update, When::LateUpdate, When::BetweenFrames}) {
    SCOPED_TRACE(static_cast<int>(when));
    float x = 0.f;
    std::uint64_t made = 0, done = 0;
    auto make = [&] {
      made = Time::frameCount;
      Float(x, 1.f, 0.1f).SetEase(Ease::Linear).OnComplete([&done] { done = Time::frameCount; });
    };
    if (when == When::Update) hook.onUpdate = make;
    if (when == When::LateUpdate) hook.onLate = make;
    if (when == When::BetweenFrames) make();
    engine.Step(1);
    // Between frames, the first step is already frame N + 1 and has moved x, so the start value
    // can only be checked for the two phases inside a frame.
    if (when != When::BetweenFrames) {
      EXPECT_EQ(x, 0.f) << "frame N only reads the start value";
    }
    engine.Step(10);
    EXPECT_EQ(done, made + 6);
    EXPECT_EQ(x, 1.f) << "completion sets the exact end value";
  }
}

// Half way from 4 to 10 is 7; a start read at creation would give 5.
TEST_F(TweenTest, StartValueIsReadWhenTheTweenStartsNotWhenItIsMade) {
  float x = 0.f;
  Float(x, 10.f, 0.1f).SetEase(Ease::Linear);
  x = 4.f;  // before the first tween phase
  engine.Step(3);
  EXPECT_NEAR(x, 7.f, 1e-4f);

  // With a delay the start value is read when the delay is over (frame 3 of 0.05 s).
  float y = 0.f;
  Float(y, 1.f, 0.1f).SetEase(Ease::Linear).SetDelay(0.05f);
  engine.Step(2);
  // Changed after two of the three delay frames. The third ends the delay and reads 0.5 without
  // progress, so three frames later the value is 0.5 + 0.5 * 0.5 = 0.75.
  y = 0.5f;
  engine.Step(1);
  EXPECT_EQ(y, 0.5f);
  engine.Step(3);
  EXPECT_NEAR(y, 0.75f, 1e-5f);
  engine.Step(3);
  EXPECT_EQ(y, 1.f);
}

struct EaseCase {
  Ease ease;
  const char* name;
  // InBack goes below 0 and OutBack above 1, so eased values must not be clamped on their way to
  // the property.
  float at[3];  // value at 1/4, 1/2 and 3/4 of the time
};

TEST_F(TweenTest, EveryEaseFollowsItsCurve) {
  const EaseCase cases[] = {
      {Ease::Linear, "Linear", {0.250000f, 0.500000f, 0.750000f}},
      {Ease::InSine, "InSine", {0.076120f, 0.292893f, 0.617317f}},
      {Ease::OutSine, "OutSine", {0.382683f, 0.707107f, 0.923880f}},
      {Ease::InOutSine, "InOutSine", {0.146447f, 0.500000f, 0.853553f}},
      {Ease::InQuad, "InQuad", {0.062500f, 0.250000f, 0.562500f}},
      {Ease::OutQuad, "OutQuad", {0.437500f, 0.750000f, 0.937500f}},
      {Ease::InOutQuad, "InOutQuad", {0.125000f, 0.500000f, 0.875000f}},
      {Ease::OutBounce, "OutBounce", {0.472656f, 0.765625f, 0.972656f}},
      {Ease::OutBack, "OutBack", {0.817410f, 1.087697f, 1.064137f}},
      {Ease::InBack, "InBack", {-0.064137f, -0.087698f, 0.182590f}},
  };
  for (const EaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both ends are exact for every curve, so a tween neither jumps when it starts nor misses its
    // end value.
    EXPECT_EQ(tween::Evaluate(c.ease, 0.f), 0.f);
    EXPECT_EQ(tween::Evaluate(c.ease, 1.f), 1.f);
    float x = 0.f;
    Float(x, 1.f, 0.6f).SetEase(c.ease);  // 36 frames
    for (float expected : c.at) {
      engine.Step(9);
      EXPECT_NEAR(x, expected, 2e-5f);
    }
    engine.Step(9);
    EXPECT_EQ(x, 1.f);
  }
  float x = 0.f;
  Float(x, 1.f, 0.6f);
  // Half the time on the default curve: 1 - 0.5 * 0.5 = 0.75, where linear would give 0.5.
  engine.Step(18);
  EXPECT_NEAR(x, 0.75f, 2e-5f) << "out-quad is the default";
}

// `loops` of -1 means endless. Marks count from the start of the tween and must rise, because the
// test steps by the difference between them.
struct LoopCase {
  const char* name;
  LoopType type;
  int loops;
  std::vector<std::pair<int, float>> marks;  // frame after start, value (0 -> 1 over 6 frames)
  int completesAt;                           // -1: never
};

// A loop is 6 frames. Frame 15 is two and a half loops: 0.5 for restart and yoyo, 2.5 for
// incremental. An even yoyo count ends back at 0, an odd one at 1. The marks at 600 check that a
// hundred loops add up without drift: incremental has reached 100, yoyo is back at 0.
TEST_F(TweenTest, LoopsRestartYoyoAndIncrementOverSeveralCycles) {
  const LoopCase cases[] = {
      {"restart", LoopType::Restart, 3, {{3, 0.5f}, {9, 0.5f}, {15, 0.5f}, {18, 1.f}}, 18},
      {"yoyo", LoopType::Yoyo, 4, {{3, 0.5f}, {6, 1.f}, {9, 0.5f}, {15, 0.5f}, {18, 1.f}, {21, 0.5f}, {24, 0.f}}, 24},
      {"yoyo odd count ends at the end", LoopType::Yoyo, 3, {{9, 0.5f}, {18, 1.f}}, 18},
      {"incremental", LoopType::Incremental, 3, {{3, 0.5f}, {9, 1.5f}, {15, 2.5f}, {18, 3.f}}, 18},
      {"endless incremental", LoopType::Incremental, -1, {{3, 0.5f}, {600, 100.f}, {603, 100.5f}}, -1},
      {"endless yoyo", LoopType::Yoyo, -1, {{6, 1.f}, {600, 0.f}, {603, 0.5f}, {606, 1.f}}, -1},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    float x = 0.f;
    int completions = 0;
    int frames = 0;
    tween::Tween t = Float(x, 1.f, 0.1f).SetEase(Ease::Linear).SetLoops(c.loops, c.type).OnComplete([&] {
      ++completions;
    });
    for (auto [at, value] : c.marks) {
      engine.Step(at - frames);
      frames = at;
      EXPECT_NEAR(x, value, 1e-4f) << "frame " << at;
    }
    if (c.completesAt < 0) {
      EXPECT_TRUE(t.IsActive());
      // An endless tween has to be stopped here, since it writes to `x`, which is gone after this
      // pass of the loop.
      t.Kill();
    } else {
      EXPECT_EQ(x, c.marks.back().second) << "the end of the last loop is exact";
      EXPECT_EQ(completions, 1);
      EXPECT_FALSE(t.IsActive());
    }
    EXPECT_EQ(completions, c.completesAt < 0 ? 0 : 1);
  }
}

// Each tween adds its own difference from black, (1, 0, 0) and (0, 0, 1). Were the blue start read
// after red had begun to move, its red difference would be negative and the final red would fall
// short of 1.
TEST_F(TweenTest, BlendableTweensOnOneColourAddUp) {
  Color c = Color::Black();
  auto get = [&c] { return c; };
  auto set = [&c](Color v) { c = v; };
  tween::BlendableColor(get, set, Color(1, 0, 0, 1), 0.1f).SetEase(Ease::Linear);
  tween::BlendableColor(get, set, Color(0, 0, 1, 1), 0.2f).SetEase(Ease::Linear);
  engine.Step(6);  // the red one is done, the blue one half way
  ExpectColor(c, Color(1, 0, 0.5f, 1));
  engine.Step(6);
  ExpectColor(c, Color(1, 0, 1, 1));

  // An overwriting tween would lose a change made meanwhile; a blendable one keeps it.
  tween::BlendableColor(get, set, Color(1, 1, 1, 1), 0.1f);
  engine.Step(1);
  // From (1, 0, 1) to white only green has a difference to add, so the new red value survives. An
  // overwriting tween would bring it back to 1.
  c.r = 0.25f;
  engine.Step(6);
  ExpectColor(c, Color(0.25f, 1, 1, 1));
}

TEST_F(TweenTest, KillStopsWhereItIsOrCompletes) {
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete);
    float x = 0.f;
    int completions = 0;
    tween::Tween t = Float(x, 1.f, 0.1f).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    engine.Step(3);
    t.Kill(complete);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(t.IsPlaying());
    // Ten further frames, more than the tween had left, show that a killed tween is not resumed.
    engine.Step(10);
    EXPECT_NEAR(x, complete ? 1.f : 0.5f, 1e-5f);
    EXPECT_EQ(completions, complete ? 1 : 0);
    t.Kill(true);  // an inert handle does nothing
    t.SetEase(Ease::InBack).SetLoops(3).OnComplete([&] { ++completions; });
    EXPECT_EQ(completions, complete ? 1 : 0);
  }

  // Completing an endless incremental tween ends its current loop; a not yet started tween reads
  // its start value first.
  float z = 0.f;
  tween::Tween run = Float(z, -1.f, 0.15f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Incremental);
  // At 9 frames a loop, the tween has done two loops, at -2, and is inside the third, so
  // completing lands on -3.
  engine.Step(9 * 2 + 5);  // five frames into the third loop
  run.Kill(true);
  EXPECT_EQ(z, -3.f);
  float w = 2.f;
  // No frame has run yet, so Kill has to start and finish the tween by itself.
  Float(w, 5.f, 1.f).Kill(true);
  EXPECT_EQ(w, 5.f);
}

TEST_F(TweenTest, StaleHandlesStayInertWhenTheirSlotIsReused) {
  float a = 0.f, b = 0.f;
  tween::Tween first = Float(a, 1.f, 0.05f);
  engine.Step(4);
  // An assert, because the rest means nothing unless the first tween has ended and given its slot
  // back.
  ASSERT_FALSE(first.IsActive());
  tween::Tween second = Float(b, 1.f, 0.1f).SetEase(Ease::Linear);  // reuses the recycled slot
  // A pool of one shows that both tweens have used the same slot, so the handles must tell
  // themselves apart by more than the slot. If the old handle still worked, Kill(true) would put b
  // at 1 at once.
  EXPECT_EQ(tweens.poolSize(), 1);
  first.Kill(true);
  first.Pause();
  EXPECT_FALSE(first == second);
  EXPECT_TRUE(second.IsPlaying());
  engine.Step(3);
  EXPECT_NEAR(b, 0.5f, 1e-5f) << "the old handle reached nothing";

  tween::Tween none;
  none.Kill(true);
  EXPECT_FALSE(none.IsActive());
  EXPECT_FALSE(tween::Sequence().IsActive());
}

// A pause stops the tween's own time: 20 frames later it still has three to go, and the four steps
// after Play cover them.
TEST_F(TweenTest, PausedTweensHoldAndResume) {
  float x = 0.f;
  tween::Tween t = Float(x, 1.f, 0.1f).SetEase(Ease::Linear);
  engine.Step(3);
  t.Pause();
  EXPECT_TRUE(t.IsActive());
  EXPECT_FALSE(t.IsPlaying());
  engine.Step(20);
  EXPECT_NEAR(x, 0.5f, 1e-5f);
  t.Play();
  engine.Step(4);
  EXPECT_EQ(x, 1.f);
}

TEST_F(TweenTest, TimeScaleZeroFreezesScaledTweensOnly) {
  float scaled = 0.f, unscaled = 0.f;
  Float(scaled, 1.f, 0.1f).SetEase(Ease::Linear);
  Float(unscaled, 1.f, 0.1f).SetEase(Ease::Linear).SetUnscaled(true);
  engine.Step(3);
  Time::timeScale = 0.f;
  // The frozen tween must not even write its unchanged 0.5 again. Once time runs, it works from
  // its own start value and progress, so this change is overwritten.
  scaled = 0.25f;  // a frozen tween leaves the property alone
  engine.Step(30);
  EXPECT_EQ(scaled, 0.25f);
  EXPECT_EQ(unscaled, 1.f);
  float late = 0.f;
  Float(late, 1.f, 0.1f);  // made during the pause: reads its start, then waits
  engine.Step(5);
  EXPECT_EQ(late, 0.f);
  Time::timeScale = 1.f;
  // Three frames finish `scaled`, which had used three of its six, and bring `late` half way
  // through its time.
  engine.Step(3);
  EXPECT_EQ(scaled, 1.f) << "picks up at its own time, three frames from the end";
  EXPECT_GT(late, 0.f);
}

TEST_F(TweenTest, DestroyedTargetKillsItsTweensWithoutCompleting) {
  GameObject& owner = CreateGameObject("owner");
  float x = 0.f;
  bool completed = false;
  tween::Tween t = Float(x, 1.f, 0.1f).SetTarget(&owner).OnComplete([&] { completed = true; });
  engine.Step(2);
  Destroy(owner);
  engine.Step(10);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FALSE(completed);
  EXPECT_LT(x, 1.f);

  // A component serves as a target as well as an object does. KillTweensOf returns how many tweens
  // it ended, and here it completes two that have not yet started.
  Hook& h = CreateGameObject("other").AddComponent<Hook>();
  float y = 0.f;
  Float(y, 1.f, 0.1f).SetTarget(&h);
  Float(y, 1.f, 0.1f).SetTarget(&h);
  EXPECT_EQ(tween::KillTweensOf(&h, true), 2);
  EXPECT_EQ(y, 1.f);
  EXPECT_EQ(tweens.activeCount(), 0);
}

TEST_F(TweenTest, CallbacksMayStartAndKillTweens) {
  // A chain started from completions keeps the frame rule: each link takes its own 6 frames.
  float x = 0.f;
  std::vector<std::uint64_t> ends;
  // A std::function, so that the lambda can call itself through the reference. Each link is made
  // inside the tween phase, where an update in the same frame would make the gaps 5 frames instead
  // of 6.
  std::function<void()> next = [&] {
    ends.push_back(Time::frameCount);
    if (ends.size() < 3) Float(x, x + 1.f, 0.1f).OnComplete([&] { next(); });
  };
  Float(x, 1.f, 0.1f).OnComplete([&] { next(); });
  engine.Step(30);
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[1] - ends[0], 6u);
  EXPECT_EQ(ends[2] - ends[1], 6u);
  EXPECT_EQ(x, 3.f);

  // A completion that kills another tween finishing in the same frame.
  float a = 0.f, b = 0.f;
  tween::Tween second;
  // `second` is made later and would finish in the same frame. The kill has to stop it before its
  // end value is written, while the system is still going through its tweens.
  Float(a, 1.f, 0.1f).OnComplete([&] { second.Kill(); });
  second = Float(b, 1.f, 0.1f);
  engine.Step(10);
  EXPECT_FALSE(second.IsActive());
  EXPECT_LT(b, 1.f);
}

// Zero, negative and NaN durations all finish in one frame, even with endless loops asked for. NaN
// needs its own case because a comparison such as d <= 0 is false for it.
TEST_F(TweenTest, BadDurationsAndLoopCountsAreTamed) {
  const float durations[] = {0.f, -1.f, std::numeric_limits<float>::quiet_NaN()};
  for (float d : durations) {
    float x = 0.f;
    bool done = false;
    Float(x, 1.f, d).SetLoops(-1).OnComplete([&] { done = true; });
    engine.Step(1);
    EXPECT_TRUE(done) << d;  // no endless zero-length loop
    EXPECT_EQ(x, 1.f);
  }
  float y = 0.f;
  tween::Tween t = Float(y, 1.f, 0.1f).SetLoops(0).SetDelay(-3.f);
  engine.Step(7);
  EXPECT_FALSE(t.IsActive()) << "0 loops count as one, a negative delay as none";
  // Any negative count stands for endless, not only -1: after 60 frames, ten loops, the tween is
  // still running.
  tween::Tween endless = Float(y, 1.f, 0.1f).SetLoops(-7);
  engine.Step(60);
  EXPECT_TRUE(endless.IsActive());
}

// Two loops of 3 frames end within the 8 steps, so every wave gives all 200 tweens back. The first
// two waves grow the storage; only the next two are counted.
TEST_F(TweenTest, WarmPoolStartsAndFinishesTweensWithoutAllocating) {
  std::vector<float> values(200, 0.f);
  auto wave = [&] {
    for (float& v : values) {
      Float(v, v + 1.f, 0.05f).SetLoops(2, LoopType::Yoyo).OnComplete([&v] { v += 0.5f; });
    }
    engine.Step(8);
  };
  wave();
  wave();
  AllocationScope allocs;
  wave();
  wave();
  EXPECT_EQ(allocs.count(), 0u);
  EXPECT_EQ(tweens.activeCount(), 0);
  // The yoyo returns to its start and the callback adds 0.5, so four waves give 2.
  EXPECT_EQ(values[7], 2.f) << "each wave yoyos back and adds its half";
}

// A plain TEST, since the fixture would add the tween system. The engine is made inside the
// statement, which runs in a child process, and the text is matched as a pattern against its error
// output.
TEST(TweenNoSystemDeathTest, AbortsWithAClearMessage) {
  EXPECT_DEATH(
      {
        Engine engine;
        float x = 0;
        tween::To([&x] { return x; }, [&x](float v) { x = v; }, 1.f, 1.f);
      },
      "AddSystem<tween::TweenSystem>");
}

}  // namespace
