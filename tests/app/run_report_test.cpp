// The run's records from scripted frames, and the frame-cost histogram.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "app/run_recorder.hpp"
#include "engine/core/alloc_counter.hpp"

namespace {

using app::FrameSample;
using app::Phase;

// Frames of one stage: `phase` for `frames` frames of 1/60 s each.
struct Script {
  std::vector<FrameSample> frames;
  // Appends `count` copies of `like`, with phase and time overwritten. Returning the script lets
  // calls be chained.
  Script& Add(Phase phase, int count, FrameSample like = {}) {
    for (int i = 0; i < count; ++i) {
      FrameSample s = like;
      s.phase = phase;
      // The time comes from the length of the whole script, so it runs on across calls: after 3
      // frames of one phase, the next phase starts at 4/60 s. The first frame is at 1/60, not 0.
      s.time = static_cast<double>(frames.size() + 1) / 60.0;
      frames.push_back(s);
    }
    return *this;
  }
};

FrameSample With(int balls, int loaded = 0, int gems = 0, int startBalls = 5) {
  FrameSample s;
  s.startBalls = startBalls;
  s.ballsInPlay = balls;
  s.shotsLoaded = loaded;
  s.totalGem = gems;
  s.length = 5;
  return s;
}

// Feeds the frames to a recorder until it says that it needs no more. In that case `Abandon` is
// not called even if `abandon` is set, because a run that has ended by itself cannot be cut short.
app::RunReport Play(const Script& script, bool abandon = false) {
  app::RunReport report;
  app::RunRecorder recorder(report, {1, 1, nullptr});
  for (const FrameSample& s : script.frames) {
    if (!recorder.Observe(s)) return report;
  }
  if (abandon) recorder.Abandon("frame limit");
  return report;
}

}  // namespace

TEST(RunRecorderTest, TheLoadAtTheGoalCountsAsBallsInPlay) {
  // The frame of the crossing loads 799 while the balls returned in it leave 790 at its end. An
  // upgrade bought on the start screen raised the starting balls to 6 before the touch.
  Script s;
  // No frame has 799 balls in play: the count goes from 798 to 790, and 799 appears just as the
  // cannon's load. Both the goal and the peak figures must therefore take the load into account.
  // The starting balls go from 5 to 6 on the start screen, and the later value counts.
  s.Add(Phase::Start, 3, With(5)).Add(Phase::Start, 3, With(6, 0, 0, 6))
      .Add(Phase::Rolling, 30, With(6, 0, 0, 6))
      .Add(Phase::Rolling, 1, With(798))
      .Add(Phase::Cannon, 10, With(790, 799))
      .Add(Phase::Ending, 10, With(0, 0, 120))
      .Add(Phase::Start, 1, With(5, 0, 120));
  const app::RunReport r = Play(s);
  // Stops the test here if the stage is missing, since the lines below index into the list.
  ASSERT_EQ(r.stages.size(), 1u);
  EXPECT_EQ(r.stages[0].result, "cleared");
  EXPECT_EQ(r.stages[0].ballsAtGoal, 799);
  EXPECT_EQ(r.stages[0].peakBalls, 799);
  EXPECT_EQ(r.stages[0].stageGems, 120);
  EXPECT_EQ(r.stages[0].startBalls, 6);
  EXPECT_EQ(r.outcome, "done");
}

TEST(RunRecorderTest, ARunCutShortLeavesItsStageUnfinished) {
  struct Case {
    const char* what;
    Script script;
    std::vector<std::string> results;
  };
  Script rolling, failing, waiting;
  rolling.Add(Phase::Start, 3, With(5)).Add(Phase::Rolling, 30, With(40));
  // Two failed attempts at the same stage, the second cut one frame into its fail screen. They
  // must give a single "failed" record, not two and not "unfinished".
  failing.Add(Phase::Start, 3, With(5)).Add(Phase::Rolling, 30, With(5)).Add(Phase::Fail, 40, With(0));
  failing.Add(Phase::Start, 3, With(5)).Add(Phase::Rolling, 30, With(5)).Add(Phase::Fail, 1, With(0));
  waiting.Add(Phase::Start, 3, With(5));
  const Case cases[] = {
      {"cut while rolling", rolling, {"unfinished"}},
      {"failed past its retries before the cut", failing, {"failed"}},
      {"cut on the start screen: never played", waiting, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const app::RunReport r = Play(c.script, true);
    std::vector<std::string> results;
    for (const auto& stage : r.stages) results.push_back(stage.result);
    EXPECT_EQ(results, c.results);
    // A run cut short is not ok, even when no stage was recorded.
    EXPECT_FALSE(r.ok());
  }
}

TEST(FrameHistogramTest, StatisticsWithinHalfAPercentInAFixedRoom) {
  // The fixed seed repeats the generator's numbers, but the standard leaves the distributions'
  // algorithms to the library. The expected figures are therefore worked out from the samples, not
  // written down.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> uniform(1.0, 2000.0);
  std::lognormal_distribution<double> heavy(5.0, 1.2);
  struct Case {
    const char* what;
    std::vector<double> samples;
  };
  std::vector<double> flat(1000, 250.0), spread, tail, tiny = {0.0, 0.05, 0.3};
  for (int i = 0; i < 20000; ++i) spread.push_back(uniform(rng));
  for (int i = 0; i < 20000; ++i) tail.push_back(heavy(rng));
  // With 20001 samples the 99th percentile is the 19801st, so this frame sets the maximum and
  // leaves the percentile alone.
  tail.push_back(48000.0);  // one long frame
  const Case cases[] = {{"one value", flat}, {"uniform", spread}, {"a heavy tail", tail}, {"below the lowest bin", tiny}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::FrameHistogram h;
    for (double v : c.samples) h.Add(v);
    std::vector<double> sorted = c.samples;
    std::sort(sorted.begin(), sorted.end());
    // The exact answer by nearest rank. For the three tiny samples, q = 0.5 gives ceil(1.5) = 2,
    // the second value, 0.05. The clamp keeps the rank at 1 or more, so subtracting 1 cannot wrap
    // around.
    auto rank = [&](double q) {
      const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
      return sorted[std::clamp<std::size_t>(i, 1, sorted.size()) - 1];
    };
    const app::FrameStats st = h.Stats();
    EXPECT_EQ(h.count(), c.samples.size());
    // The relative part allows for the width of a bin, and the fixed 0.1 covers values near zero,
    // where half a percent is almost nothing. At 250 the allowance is 1.35.
    EXPECT_NEAR(st.median, rank(0.5), rank(0.5) * 0.005 + 0.1);
    EXPECT_NEAR(st.p99, rank(0.99), rank(0.99) * 0.005 + 0.1);
    // The maximum is compared exactly, so it cannot be read back from a bin.
    EXPECT_EQ(st.max, sorted.back());
  }

  // A soak's worth of frames takes no more room.
  app::FrameHistogram h;
  // Opened after the histogram is built, so that just the cost of adding is counted.
  engine::AllocationScope scope;
  for (int i = 0; i < 2'000'000; ++i) h.Add(static_cast<double>(i % 5000));
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(h.Stats().max, 4999.0);
}
