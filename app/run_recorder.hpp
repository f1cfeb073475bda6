#pragma once
// The stage records of an autoplay run, kept from what each frame showed: the screen, the balls in
// play, the cannon's load and fast mode, the castle and the gem balance. The run samples the game
// after every frame (Sample); the recorder only reads the samples, so it can be fed a script.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/game_view.hpp"
#include "app/run_report.hpp"

namespace app {

struct FrameSample {
  Phase phase = Phase::None;
  double time = 0;              // game time at the end of the frame
  std::uint64_t allocations = 0;  // heap allocations the frame made
  int ballsInPlay = 0;          // the pool's live-ball count
  int shotsLoaded = 0;          // the cannon's shots left
  bool fast = false;            // the cannon's fast mode
  int fastShots = 0;            // fast shots it fires
  bool castleBroken = false;
  int totalGem = 0;
  int startBalls = 0;           // the starting ball count
  int stage = 0;                // the game's stage number and its track
  int length = 0;
  bool enemyStage = false;
  // The ads of the run so far.
  int interstitials = 0;         // interstitials displayed
  int rewarded = 0;              // rewarded videos watched to their reward
  double adRevenueUSD = 0;
};

// The game as it stands after a frame.
FrameSample Sample(const GameView& view, std::uint64_t allocations);

struct RecorderLimits {
  int stages = 3;
  int maxRetries = 3;
  std::ostream* progress = nullptr;  // one line per finished stage
};

class RunRecorder {
 public:
  RunRecorder(RunReport& report, RecorderLimits limits) : report_(report), limits_(limits) {}

  // After each frame. False once the run should stop (its outcome is then set).
  bool Observe(const FrameSample& now);
  // The run stopped for another reason (frame limit, quit): a stage under way is unfinished.
  void Abandon(const std::string& why);

 private:
  void Begin(const FrameSample& s);
  void Finish(const char* result, double t);

  RunReport& report_;
  RecorderLimits limits_;
  StageRecord record_;
  Phase phase_ = Phase::None;
  bool open_ = false, attempted_ = false;
  double stageStart_ = 0, phaseSince_ = 0;
  int gemsAtTouch_ = 0;
  double lastTime_ = 0;
  int interstitials_ = 0, rewarded_ = 0;                // the run's, at the last sample
  int interstitialsAtBegin_ = 0, rewardedAtBegin_ = 0;  // and when the stage record opened
};

}  // namespace app
