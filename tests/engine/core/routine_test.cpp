// Routines on the virtual clock: every frame is exactly 1/60 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/alloc_counter.hpp"
#include "engine/core/engine.hpp"

using namespace engine;

namespace {
class Runner : public Behaviour {
 public:
  std::vector<std::string> log;
  std::uint64_t frameAt(std::size_t i) const { return frames.at(i); }
  std::vector<std::uint64_t> frames;
  // Both vectors grow together, so frames[i] is the frame in which log[i] was written; frameAt
  // relies on that pairing.
  void Mark(const std::string& s) {
    log.push_back(s);
    frames.push_back(Time::frameCount);
  }
  Routine Steps() {
    Mark("begin");
    co_await NextFrame{};
    Mark("next");
    co_await EndOfFrame{};
    Mark("eof");
    co_await Wait{0.1f};
    Mark("waited");
  }
  // The count rises before the first wait, so starting the routine already gives one tick. ticks
  // is kept as a pointer across waits and must outlive the routine.
  Routine Forever(int* ticks) {
    while (true) {
      ++*ticks;
      co_await Wait{0.05f};
    }
  }
  Routine Realtime() {
    co_await WaitRealtime{0.5f};
    Mark("real");
  }
  // The predicate reads through the pointer each time it is polled, so the test can change its
  // local bool between frames, and that bool must outlive the routine.
  Routine Until(const bool* flag) {
    co_await WaitUntil{[flag] { return *flag; }};
    Mark("until");
  }
  Routine StopsItself() {
    Mark("a");
    co_await NextFrame{};
    StopAllRoutines();
    Mark("b");  // runs to the next wait, then the routine is gone
    co_await NextFrame{};
    Mark("never");
  }
};

class RoutineTest : public ::testing::Test {
 protected:
  // Must stay above runner: members are built in order, and the runner's object is created in a
  // running engine.
  Engine engine;
  Runner& runner = CreateGameObject("runner").AddComponent<Runner>();
};
}  // namespace

TEST_F(RoutineTest, NextFrameEndOfFrameAndScaledWaitHitTheirFrames) {
  engine.Frame();  // frame 1
  runner.StartRoutine(runner.Steps());
  EXPECT_EQ(runner.log, (std::vector<std::string>{"begin"})) << "runs at once until its first wait";
  engine.Frame();  // frame 2: next, then eof in the same frame
  ASSERT_EQ(runner.log.size(), 3u);
  EXPECT_EQ(runner.frameAt(1), 2u);
  EXPECT_EQ(runner.frameAt(2), 2u);
  // Frames 3 to 7. The wait began in frame 2 and lasts 0.1 × 60 = 6 frames, so it is due in frame
  // 8 and nothing may be logged yet.
  engine.Step(5);
  EXPECT_EQ(runner.log.size(), 3u);
  engine.Frame();  // 0.1 s = 6 frames after frame 2
  ASSERT_EQ(runner.log.size(), 4u);
  EXPECT_EQ(runner.frameAt(3), 8u);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledWaitsButNotRealtimeOnes) {
  int ticks = 0;
  runner.StartRoutine(runner.Forever(&ticks));
  runner.StartRoutine(runner.Realtime());
  EXPECT_EQ(ticks, 1);
  // A wait of 0.05 s is 3 frames, so the third frame brings the second tick.
  engine.Step(3);
  EXPECT_EQ(ticks, 2);
  Time::timeScale = 0.f;
  // 60 frames are one real second, enough for the 0.5 s realtime wait, while the scaled wait makes
  // no headway.
  engine.Step(60);
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"real"}));
  Time::timeScale = 1.f;
  // The second tick came in the last frame before the freeze, so a full 3 frames of scaled time
  // were still to go.
  engine.Step(3);
  EXPECT_EQ(ticks, 3);
}

TEST_F(RoutineTest, DisablingOrDeactivatingStopsEveryRoutineOfTheBehaviour) {
  int ticks = 0;
  RoutineHandle h = runner.StartRoutine(runner.Forever(&ticks));
  EXPECT_TRUE(h.IsRunning());
  runner.SetEnabled(false);
  EXPECT_FALSE(h.IsRunning());
  engine.Step(10);
  EXPECT_EQ(ticks, 1);

  // Enabling again does not revive the stopped routine: the final count of 2 is one tick from each
  // of the two starts.
  runner.SetEnabled(true);
  h = runner.StartRoutine(runner.Forever(&ticks));
  runner.gameObject().SetActive(false);
  EXPECT_FALSE(h.IsRunning());
  engine.Step(10);
  EXPECT_EQ(ticks, 2);

  // Starting on an inactive object is refused.
  Log::Capture cap;
  RoutineHandle none = runner.StartRoutine(runner.Forever(&ticks));
  EXPECT_FALSE(none.IsRunning());
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Routine not started"));
}

TEST_F(RoutineTest, StopFromInsideAndStoppedHandleIsInert) {
  runner.StartRoutine(runner.StopsItself());
  // More frames than the routine needs, so a "never" would show up if it had survived its own
  // stop.
  engine.Step(3);
  EXPECT_EQ(runner.log, (std::vector<std::string>{"a", "b"}));
  bool flag = false;
  RoutineHandle h = runner.StartRoutine(runner.Until(&flag));
  runner.StopRoutine(h);
  EXPECT_FALSE(h.IsRunning());
  runner.StopRoutine(h);  // twice is harmless
  // The predicate now holds, so a routine that was still waiting would add "until" to the two
  // entries in the log.
  flag = true;
  engine.Step(2);
  EXPECT_EQ(runner.log.size(), 2u);
}

TEST_F(RoutineTest, WaitUntilResumesTheFrameAfterThePredicateHolds) {
  bool flag = false;
  runner.StartRoutine(runner.Until(&flag));
  engine.Step(5);
  EXPECT_TRUE(runner.log.empty());
  flag = true;
  engine.Frame();
  EXPECT_EQ(runner.log, (std::vector<std::string>{"until"}));
}

TEST_F(RoutineTest, WarmPoolStartsAndResumesWithoutAllocating) {
  int ticks = 0;
  auto cycle = [&] {
    for (int i = 0; i < 50; ++i) runner.StartRoutine(runner.Forever(&ticks));
    // Four frames outlast the 3-frame wait, so each of the 50 routines is resumed once and the
    // cycle covers resuming as well as starting.
    engine.Step(4);
    runner.StopAllRoutines();
    engine.Frame();
  };
  cycle();  // warm the frame pool and the slot table
  // Counting starts only after the first cycle, so the allocations that fill the pools are left
  // out.
  AllocationScope scope;
  cycle();
  cycle();
  EXPECT_EQ(scope.count(), 0u);
}
